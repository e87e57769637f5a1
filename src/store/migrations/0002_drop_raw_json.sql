-- Nothing ever wrote the decoded JSON of an import; drop the column.
ALTER TABLE imports DROP COLUMN raw_json;
