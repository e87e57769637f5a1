-- The first schema: drivers, vehicles, imports and the per-driver records of
-- generation 1 and 2 cards.

CREATE TABLE drivers (
    card_number      TEXT PRIMARY KEY,
    surname          TEXT,
    first_names      TEXT,
    birth_date       TEXT,
    issuing_state    INTEGER,
    card_issue_date  TEXT,
    card_expiry_date TEXT,
    first_seen_at    TEXT NOT NULL,
    last_seen_at     TEXT NOT NULL
);

-- A registration alone is not unique across countries.
CREATE TABLE vehicles (
    registration        TEXT    NOT NULL,
    registration_nation INTEGER NOT NULL,
    first_seen_at       TEXT    NOT NULL,
    last_seen_at        TEXT    NOT NULL,
    PRIMARY KEY (registration, registration_nation)
);

-- One row per imported file, recognised again by the SHA-256 of its bytes.
CREATE TABLE imports (
    id                 INTEGER PRIMARY KEY AUTOINCREMENT,
    filename           TEXT    NOT NULL,
    file_type          TEXT    NOT NULL CHECK (file_type IN ('card', 'vu')),
    file_sha256        TEXT    NOT NULL UNIQUE,
    driver_card_number TEXT    REFERENCES drivers (card_number),
    imported_at        TEXT    NOT NULL,
    size_bytes         INTEGER NOT NULL,
    raw_json           BLOB
);

CREATE INDEX idx_imports_driver ON imports (driver_card_number, imported_at DESC);

-- Periods of use of a vehicle; several per driver and vehicle may exist.
CREATE TABLE driver_vehicles (
    id                  INTEGER PRIMARY KEY AUTOINCREMENT,
    driver_card_number  TEXT    NOT NULL REFERENCES drivers (card_number),
    registration        TEXT    NOT NULL,
    registration_nation INTEGER NOT NULL,
    first_use_at        TEXT    NOT NULL,
    last_use_at         TEXT    NOT NULL,
    first_use_odometer  INTEGER NOT NULL DEFAULT 0,
    last_use_odometer   INTEGER NOT NULL DEFAULT 0,
    source_import_id    INTEGER NOT NULL REFERENCES imports (id) ON DELETE CASCADE,
    FOREIGN KEY (registration, registration_nation)
        REFERENCES vehicles (registration, registration_nation)
);

CREATE INDEX idx_driver_vehicles_driver ON driver_vehicles (driver_card_number, first_use_at);

-- One row per driver and day; the activity changes are kept as JSON text so
-- their order and structure survive.
CREATE TABLE daily_records (
    driver_card_number        TEXT    NOT NULL REFERENCES drivers (card_number),
    date                      TEXT    NOT NULL,
    distance_km               INTEGER NOT NULL DEFAULT 0,
    activity_change_info_json TEXT    NOT NULL,
    source_import_id          INTEGER NOT NULL REFERENCES imports (id) ON DELETE CASCADE,
    PRIMARY KEY (driver_card_number, date)
);

CREATE INDEX idx_daily_records_driver ON daily_records (driver_card_number, date DESC);

-- Where daily work periods began and ended.
CREATE TABLE place_records (
    driver_card_number TEXT    NOT NULL REFERENCES drivers (card_number),
    entry_time         TEXT    NOT NULL,
    entry_type         INTEGER NOT NULL,
    country            INTEGER NOT NULL DEFAULT 0,
    region             INTEGER NOT NULL DEFAULT 0,
    odometer           INTEGER NOT NULL DEFAULT 0,
    source_import_id   INTEGER NOT NULL REFERENCES imports (id) ON DELETE CASCADE,
    PRIMARY KEY (driver_card_number, entry_time, entry_type)
);

CREATE INDEX idx_place_records_driver_time ON place_records (driver_card_number, entry_time);

-- GNSS positions (generation 2 cards).
CREATE TABLE gnss_points (
    driver_card_number TEXT    NOT NULL REFERENCES drivers (card_number),
    timestamp          TEXT    NOT NULL,
    latitude           REAL    NOT NULL,
    longitude          REAL    NOT NULL,
    odometer           INTEGER NOT NULL DEFAULT 0,
    source_import_id   INTEGER NOT NULL REFERENCES imports (id) ON DELETE CASCADE,
    PRIMARY KEY (driver_card_number, timestamp)
);

CREATE INDEX idx_gnss_driver_time ON gnss_points (driver_card_number, timestamp);

-- Events and faults; only the registration of the vehicle is kept.
CREATE TABLE events_faults (
    driver_card_number   TEXT    NOT NULL REFERENCES drivers (card_number),
    kind                 TEXT    NOT NULL CHECK (kind IN ('event', 'fault')),
    event_type           INTEGER NOT NULL,
    begin_time           TEXT    NOT NULL,
    end_time             TEXT,
    vehicle_registration TEXT,
    source_import_id     INTEGER NOT NULL REFERENCES imports (id) ON DELETE CASCADE,
    PRIMARY KEY (driver_card_number, kind, event_type, begin_time)
);

CREATE INDEX idx_events_faults_driver ON events_faults (driver_card_number, begin_time DESC);
