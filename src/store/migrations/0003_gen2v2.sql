-- Records that only generation 2 version 2 cards carry (Regulation (EU)
-- 2021/1228), and the authentication status of places and GNSS positions.

CREATE TABLE border_crossings (
    driver_card_number    TEXT    NOT NULL REFERENCES drivers (card_number),
    crossed_at            TEXT    NOT NULL,
    country_left          INTEGER NOT NULL,
    country_entered       INTEGER NOT NULL,
    latitude              REAL,
    longitude             REAL,
    authentication_status TEXT    NOT NULL DEFAULT 'unknown',
    odometer              INTEGER NOT NULL DEFAULT 0,
    source_import_id      INTEGER NOT NULL REFERENCES imports (id) ON DELETE CASCADE,
    PRIMARY KEY (driver_card_number, crossed_at, country_left, country_entered)
);

CREATE INDEX idx_border_crossings_driver_time ON border_crossings (driver_card_number, crossed_at);

CREATE TABLE load_unload_ops (
    driver_card_number    TEXT    NOT NULL REFERENCES drivers (card_number),
    operation_at          TEXT    NOT NULL,
    operation_type        TEXT    NOT NULL
        CHECK (operation_type IN ('load', 'unload', 'simultaneous', 'unknown')),
    latitude              REAL,
    longitude             REAL,
    authentication_status TEXT    NOT NULL DEFAULT 'unknown',
    odometer              INTEGER NOT NULL DEFAULT 0,
    source_import_id      INTEGER NOT NULL REFERENCES imports (id) ON DELETE CASCADE,
    PRIMARY KEY (driver_card_number, operation_at, operation_type)
);

CREATE INDEX idx_load_unload_driver_time ON load_unload_ops (driver_card_number, operation_at);

CREATE TABLE load_type_entries (
    driver_card_number TEXT    NOT NULL REFERENCES drivers (card_number),
    entered_at         TEXT    NOT NULL,
    load_type          TEXT    NOT NULL
        CHECK (load_type IN ('undefined', 'goods', 'passengers', 'unknown')),
    source_import_id   INTEGER NOT NULL REFERENCES imports (id) ON DELETE CASCADE,
    PRIMARY KEY (driver_card_number, entered_at)
);

CREATE INDEX idx_load_type_driver_time ON load_type_entries (driver_card_number, entered_at);

ALTER TABLE place_records ADD COLUMN authentication_status TEXT NOT NULL DEFAULT 'unknown';
ALTER TABLE gnss_points ADD COLUMN authentication_status TEXT NOT NULL DEFAULT 'unknown';
