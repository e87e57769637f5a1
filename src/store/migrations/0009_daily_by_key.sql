-- A driver's days are stored in the order of their key (card number, date)
-- alone. As an ordinary table every day was written twice, once in the table
-- and once in its key's index, and every write of a day looked the key up in
-- the index before writing both. Days are read only by that key.
--
-- Columns, their order, key and references are as before; the stored text of
-- each day is copied unchanged.

CREATE TABLE daily_records_new (
    driver_card_number        TEXT    NOT NULL REFERENCES drivers (card_number),
    date                      TEXT    NOT NULL,
    distance_km               INTEGER NOT NULL DEFAULT 0,
    activity_change_info_json TEXT    NOT NULL,
    source_import_id          INTEGER NOT NULL REFERENCES imports (id) ON DELETE CASCADE,
    PRIMARY KEY (driver_card_number, date)
) WITHOUT ROWID;
INSERT INTO daily_records_new SELECT driver_card_number, date, distance_km, activity_change_info_json,
    source_import_id FROM daily_records;
DROP TABLE daily_records;
ALTER TABLE daily_records_new RENAME TO daily_records;
