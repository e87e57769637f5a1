// Records that cross the bound API, with their JSON keys as the application
// writes them. Keys marked optional are left out of the JSON object when their
// text is empty. A list result without rows arrives as null, never as [].

/** A list as the bound API returns it: null when there are no rows. */
export type List<T> = T[] | null;

/** Authentication status of a recorded position or place. */
export type AuthenticationStatus = "authenticated" | "not_authenticated" | "unknown";

export interface DriverSummary {
  cardNumber: string;
  surname?: string;
  firstNames?: string;
  issuingState: number;
  firstSeenAt: string;
  lastSeenAt: string;
  importCount: number;
  dailyRecordCount: number;
  firstDate?: string;
  lastDate?: string;
  /** RFC 3339: the newest download time the driver's files record (or, lacking one, their import time). */
  lastDownload?: string;
  /** YYYY-MM-DD: 28 days after the last download. */
  nextDue?: string;
  /** Imports whose verdict is known and not "authentic"; left out when 0. */
  unauthenticImports?: number;
  /** RFC 3339: the end of the card's validity. */
  cardExpiryDate?: string;
}

export interface DriverProfile extends DriverSummary {
  birthDate?: string;
  cardIssueDate?: string;
}

export interface ImportInfo {
  id: number;
  filename: string;
  fileType: string;
  fileSha256: string;
  importedAt: string;
  sizeBytes: number;
  cardDownloadAt?: string;
  /** The file's signature verdict; left out for imports never checked. */
  authenticity?: Authenticity;
}

/** Verdict of a file's certificates and signatures. */
export type Authenticity = "authentic" | "tampered" | "unknown-root" | "no-certificates" | "malformed" | "incomplete";

/** Activity work types: 0 rest, 1 availability, 2 other work, 3 driving. */
export type WorkType = number;

/** One change of activity within a day. */
export interface ActivityChange {
  driver: boolean;
  team: boolean;
  card_present: boolean;
  work_type: WorkType;
  /** Minute of the UTC day at which the activity starts. */
  minutes: number;
}

/** One day of activity. */
export interface DailyRecord {
  /** YYYY-MM-DD */
  activity_record_date: string;
  activity_day_distance: number;
  activity_change_info: List<ActivityChange>;
}

/** One begin or end of a daily work period. */
export interface PlaceRecord {
  entry_time: string;
  entry_type_daily_work_period: number;
  daily_work_period_country: number;
  daily_work_period_region: number;
  vehicle_odometer_value: number;
  /** Left out when the stored status is "unknown". */
  authentication_status?: AuthenticationStatus;
}

export interface GnssPoint {
  timestamp: string;
  latitude: number;
  longitude: number;
  odometer: number;
  /** Left out when the stored status is "unknown". */
  authenticationStatus?: AuthenticationStatus;
}

export interface BorderCrossing {
  crossedAt: string;
  countryLeft: number;
  countryEntered: number;
  latitude: number;
  longitude: number;
  /** "unknown" is kept as it is stored. */
  authenticationStatus?: AuthenticationStatus;
  odometer: number;
}

export interface LoadUnloadOp {
  operationAt: string;
  operationType: string;
  latitude: number;
  longitude: number;
  /** "unknown" is kept as it is stored. */
  authenticationStatus?: AuthenticationStatus;
  odometer: number;
}

export interface LoadTypeEntry {
  enteredAt: string;
  loadType: string;
}

export interface CardEvent {
  kind: "event" | "fault";
  type: number;
  begin: string;
  /** Empty text when the event has no end. */
  end: string;
  /** Empty text when the card recorded no vehicle. */
  vehicleRegistration: string;
  vehicleNation: number;
}

/** One period of use of a vehicle by the driver. */
export interface DriverVehicle {
  firstUse: string;
  lastUse: string;
  registration: string;
  nation: number;
  odoBegin: number;
  odoEnd: number;
}

export interface ImportResult {
  importId: number;
  fileType: string;
  driverCardNumber?: string;
  alreadyImported: boolean;
  filename: string;
  /** Rows written per table; empty for a file imported before. */
  counts: Record<string, number>;
  /** The file's signature verdict; empty when it was never checked. */
  authenticity?: Authenticity | "";
  /** The card's elements that could not be decoded; absent when none. */
  warnings?: string[];
}

/**
 * What a driver's page draws first, in one call: all of it with every day, or
 * for one day that day, the dates and the place records (the rest null).
 */
export interface DriverPage {
  profile: DriverProfile | null;
  imports: List<ImportInfo>;
  dailyRecords: List<DailyRecord>;
  /** Only for one day: the dates of all the driver's days, latest first. */
  dayDates: List<string>;
  placeRecords: List<PlaceRecord>;
  vehicles: List<DriverVehicle>;
  events: List<CardEvent>;
  loadTypeEntries: List<LoadTypeEntry>;
}

/** The first drivers of the list, and how many there are in all. */
export interface RecentDrivers {
  total: number;
  drivers: List<DriverSummary>;
}

export interface WipeStats {
  drivers: number;
  vehicles: number;
  imports: number;
  dailyRecords: number;
  placeRecords: number;
  gnssPoints: number;
  eventsFaults: number;
  driverVehicles: number;
  borderCrossings: number;
  loadUnloadOps: number;
  loadTypeEntries: number;
}
