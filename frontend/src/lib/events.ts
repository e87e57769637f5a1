// Event and fault types as stored in CardEvent.type.

const EVENT_TYPES: ReadonlyMap<number, string> = new Map([
  [0, "No further details"],
  [1, "Insertion of a non-valid card"],
  [2, "Card conflict"],
  [3, "Time overlap"],
  [4, "Driving without an appropriate card"],
  [5, "Card insertion while driving"],
  [6, "Last card session not correctly closed"],
  [7, "Over-speeding"],
  [8, "Power supply interruption"],
  [9, "Motion data error"],
  [10, "Vehicle motion conflict"],
  [11, "Time conflict (GNSS vs VU)"],
  [12, "Communication error with remote facility"],
  [13, "Absence of GNSS position info"],
  [14, "Communication error with external GNSS"],
  [15, "GNSS anomaly"],
  [16, "Security breach (unspecified)"],
  [17, "Motion sensor authentication failure"],
  [18, "Tachograph card authentication failure"],
  [19, "Unauthorized change of motion sensor"],
  [20, "Card data input integrity error"],
  [21, "Stored user data integrity error"],
  [22, "Internal data transfer error"],
  [23, "Unauthorized case opening"],
  [24, "Hardware sabotage"],
  [25, "GNSS tampering"],
  [32, "Card security breach (unspecified)"],
  [33, "Card authentication failure"],
  [34, "Card data input integrity error"],
  [35, "Stored user data integrity error"],
  [48, "Recording equipment fault (unspecified)"],
  [49, "VU internal fault"],
  [50, "Printer fault"],
  [51, "Display fault"],
  [52, "Downloading fault"],
  [53, "Sensor fault"],
  [54, "Internal GNSS receiver fault"],
  [55, "External GNSS facility fault"],
  [56, "Remote communication facility fault"],
  [57, "ITS interface fault"],
  [58, "Internal sensor data fault"],
  [64, "Card fault (unspecified)"],
  [65, "Card fault"],
]);

/** The type's name, or "Unknown (0x1f)" for a code outside the table. */
export function eventTypeName(code: number): string {
  return EVENT_TYPES.get(code) ?? `Unknown (0x${code.toString(16).padStart(2, "0")})`;
}

export type EventCategory = "general" | "security" | "fault" | "card-fault" | "other";

/** The category of a type code, by its range. */
export function eventCategory(code: number): EventCategory {
  if (code <= 15) return "general";
  if (code <= 47) return "security";
  if (code <= 63) return "fault";
  if (code <= 79) return "card-fault";
  return "other";
}

/** Badge variant of each category. */
export const EVENT_CATEGORY_VARIANT: Record<EventCategory, "secondary" | "destructive" | "outline"> = {
  general: "secondary",
  security: "destructive",
  fault: "outline",
  "card-fault": "outline",
  other: "secondary",
};

/** Labels of the activity series in charts. */
export const ACTIVITY_LABELS = { driving: "Driving", work: "Work", available: "Available" } as const;
