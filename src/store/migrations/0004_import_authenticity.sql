-- The authenticity verdict of each import's certificates and signatures.
-- Imports made before verification existed keep NULL: "not checked", since
-- their file's bytes are not kept.

ALTER TABLE imports ADD COLUMN authenticity TEXT
    CHECK (authenticity IN ('authentic', 'tampered', 'unknown-root', 'no-certificates', 'malformed'));
