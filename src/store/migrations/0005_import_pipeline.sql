-- Indexes that repeat the leading columns of their table's primary key, in
-- the same order: the primary key's own index serves every read they served
-- (driver, then time, either direction), and each import paid for writing
-- them a second time.
DROP INDEX IF EXISTS idx_daily_records_driver;
DROP INDEX IF EXISTS idx_place_records_driver_time;
DROP INDEX IF EXISTS idx_gnss_driver_time;
DROP INDEX IF EXISTS idx_border_crossings_driver_time;
DROP INDEX IF EXISTS idx_load_unload_driver_time;
DROP INDEX IF EXISTS idx_load_type_driver_time;
