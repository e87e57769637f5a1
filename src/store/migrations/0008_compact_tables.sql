-- The per-driver tables whose rows are small and always read by their
-- primary key (one driver's records in time order) are stored in that key's
-- order alone. As ordinary tables every row was written twice, once in the
-- table and once in its key's index, with the card number in both.
--
-- Columns, their order, keys, defaults and references are as before. The
-- two lists of allowed values are written as comparisons under the name of
-- the old check, so a refused value is reported as before: written as an
-- IN list, the check built a temporary table for every row inserted.
--
-- events_faults keeps its row ids: its second index orders a driver's events
-- by time, and rows of the same time by row id.

CREATE TABLE place_records_new (
    driver_card_number    TEXT    NOT NULL REFERENCES drivers (card_number),
    entry_time            TEXT    NOT NULL,
    entry_type            INTEGER NOT NULL,
    country               INTEGER NOT NULL DEFAULT 0,
    region                INTEGER NOT NULL DEFAULT 0,
    odometer              INTEGER NOT NULL DEFAULT 0,
    source_import_id      INTEGER NOT NULL REFERENCES imports (id) ON DELETE CASCADE,
    authentication_status TEXT    NOT NULL DEFAULT 'unknown',
    PRIMARY KEY (driver_card_number, entry_time, entry_type)
) WITHOUT ROWID;
INSERT INTO place_records_new SELECT driver_card_number, entry_time, entry_type, country, region, odometer,
    source_import_id, authentication_status FROM place_records;
DROP TABLE place_records;
ALTER TABLE place_records_new RENAME TO place_records;

CREATE TABLE gnss_points_new (
    driver_card_number    TEXT    NOT NULL REFERENCES drivers (card_number),
    timestamp             TEXT    NOT NULL,
    latitude              REAL    NOT NULL,
    longitude             REAL    NOT NULL,
    odometer              INTEGER NOT NULL DEFAULT 0,
    source_import_id      INTEGER NOT NULL REFERENCES imports (id) ON DELETE CASCADE,
    authentication_status TEXT    NOT NULL DEFAULT 'unknown',
    PRIMARY KEY (driver_card_number, timestamp)
) WITHOUT ROWID;
INSERT INTO gnss_points_new SELECT driver_card_number, timestamp, latitude, longitude, odometer,
    source_import_id, authentication_status FROM gnss_points;
DROP TABLE gnss_points;
ALTER TABLE gnss_points_new RENAME TO gnss_points;

CREATE TABLE border_crossings_new (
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
) WITHOUT ROWID;
INSERT INTO border_crossings_new SELECT driver_card_number, crossed_at, country_left, country_entered,
    latitude, longitude, authentication_status, odometer, source_import_id FROM border_crossings;
DROP TABLE border_crossings;
ALTER TABLE border_crossings_new RENAME TO border_crossings;

CREATE TABLE load_unload_ops_new (
    driver_card_number    TEXT    NOT NULL REFERENCES drivers (card_number),
    operation_at          TEXT    NOT NULL,
    operation_type        TEXT    NOT NULL
        CONSTRAINT "operation_type IN ('load', 'unload', 'simultaneous', 'unknown')"
        CHECK (operation_type = 'load' OR operation_type = 'unload' OR operation_type = 'simultaneous'
               OR operation_type = 'unknown'),
    latitude              REAL,
    longitude             REAL,
    authentication_status TEXT    NOT NULL DEFAULT 'unknown',
    odometer              INTEGER NOT NULL DEFAULT 0,
    source_import_id      INTEGER NOT NULL REFERENCES imports (id) ON DELETE CASCADE,
    PRIMARY KEY (driver_card_number, operation_at, operation_type)
) WITHOUT ROWID;
INSERT INTO load_unload_ops_new SELECT driver_card_number, operation_at, operation_type, latitude, longitude,
    authentication_status, odometer, source_import_id FROM load_unload_ops;
DROP TABLE load_unload_ops;
ALTER TABLE load_unload_ops_new RENAME TO load_unload_ops;

CREATE TABLE load_type_entries_new (
    driver_card_number TEXT    NOT NULL REFERENCES drivers (card_number),
    entered_at         TEXT    NOT NULL,
    load_type          TEXT    NOT NULL
        CONSTRAINT "load_type IN ('undefined', 'goods', 'passengers', 'unknown')"
        CHECK (load_type = 'undefined' OR load_type = 'goods' OR load_type = 'passengers'
               OR load_type = 'unknown'),
    source_import_id   INTEGER NOT NULL REFERENCES imports (id) ON DELETE CASCADE,
    PRIMARY KEY (driver_card_number, entered_at)
) WITHOUT ROWID;
INSERT INTO load_type_entries_new SELECT driver_card_number, entered_at, load_type, source_import_id
    FROM load_type_entries;
DROP TABLE load_type_entries;
ALTER TABLE load_type_entries_new RENAME TO load_type_entries;
