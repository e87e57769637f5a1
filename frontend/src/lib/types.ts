// Records that cross the bound API, with their JSON keys as the application
// writes them. Keys marked optional are left out of the JSON object when their
// text is empty. A list result without rows arrives as null, never as [].

// The records themselves are generated from the application's descriptions
// of them (records.gen.ts); the names below narrow some of their fields.
export type {
  ActivityChange,
  BorderCrossing,
  CardEvent,
  DailyRecord,
  DriverPage,
  DriverProfile,
  DriverSummary,
  DriverVehicle,
  GnssPoint,
  ImportInfo,
  ImportResult,
  LoadTypeEntry,
  LoadUnloadOp,
  PlaceRecord,
  RecentDrivers,
  WipeStats,
} from "./records.gen";

/** A list as the bound API returns it: null when there are no rows. */
export type List<T> = T[] | null;

/** Authentication status of a recorded position or place. */
export type AuthenticationStatus = "authenticated" | "not_authenticated" | "unknown";

/** Verdict of a file's certificates and signatures. */
export type Authenticity =
  | "authentic"
  | "tampered"
  | "incomplete"
  | "unknown-root"
  | "no-certificates"
  | "malformed";

/** Activity work types: 0 rest, 1 availability, 2 other work, 3 driving. */
export type WorkType = number;

