-- "incomplete" joins the authenticity verdicts: a download that lacks an
-- element it should hold, or a signature after one of its data elements.
-- A column's CHECK cannot be altered in place, and rebuilding imports would
-- cascade into every record that refers to it: the verdict moves to a new
-- column with the wider CHECK, and takes back its old name.

ALTER TABLE imports ADD COLUMN authenticity_checked TEXT
    CHECK (authenticity_checked IN
           ('authentic', 'tampered', 'incomplete', 'unknown-root', 'no-certificates', 'malformed'));
UPDATE imports SET authenticity_checked = authenticity;
ALTER TABLE imports DROP COLUMN authenticity;
ALTER TABLE imports RENAME COLUMN authenticity_checked TO authenticity;
