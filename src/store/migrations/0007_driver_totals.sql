-- Each driver's number of stored days and first and last day, kept with the
-- driver so that the drivers list reads them instead of counting every day
-- of every driver. Imports and deletions of imports keep them up to date.
ALTER TABLE drivers ADD COLUMN day_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE drivers ADD COLUMN first_date TEXT NOT NULL DEFAULT '';
ALTER TABLE drivers ADD COLUMN last_date TEXT NOT NULL DEFAULT '';

UPDATE drivers SET (day_count, first_date, last_date) = (
    SELECT COUNT(*), COALESCE(MIN(date), ''), COALESCE(MAX(date), '')
    FROM daily_records WHERE daily_records.driver_card_number = drivers.card_number);
