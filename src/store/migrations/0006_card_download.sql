-- When the card's data was last downloaded, as the file records it
-- (EF_Card_Download), per import: a driver's next download is due 28 days
-- after the newest of them. NULL when the file does not carry the element.
ALTER TABLE imports ADD COLUMN card_download_at TEXT;
