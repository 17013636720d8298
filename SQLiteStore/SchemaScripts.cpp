/*
 * Holds the SQL that builds the database, as a list in which position matters. migrateSchema picks
 * an entry by the file's current version and runs it as one script, so later entries can rely on
 * what earlier ones created: step 4 alters the profiles table of step 3 and refers to it from
 * favorites. Columns added to existing tables are either nullable or NOT NULL with a default,
 * since SQLite refuses a NOT NULL column without one and rows already stored need a value.
 */
#include "SQLiteStore/SchemaScripts.h"

namespace corvane {

// The number on each entry is the version it leads to, one more than its index: the entry marked 6
// is at index 5. The array's length is latestSchemaVersion, so a new entry and a higher constant
// go together; a higher constant alone still compiles and leaves an empty last script. Deleting a
// job takes its items along and deleting a profile its favourites, while deleting a group only
// clears group_id, provided the connection enforces foreign keys. The profile_id of jobs and
// tab_sets and jump_profile_id carry no such reference, so they can outlive the profile they name.
const std::array<std::string_view, latestSchemaVersion> schemaMigrations{
    // 1: the transfer queue and the operation-intent journal.
    R"sql(CREATE TABLE jobs (
    id TEXT PRIMARY KEY,
    direction TEXT NOT NULL,
    host TEXT NOT NULL,
    port INTEGER NOT NULL,
    protocol TEXT NOT NULL,
    source_roots TEXT NOT NULL,
    destination_root TEXT NOT NULL,
    conflict_policy TEXT NOT NULL,
    state TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE items (
    id TEXT PRIMARY KEY,
    job_id TEXT NOT NULL REFERENCES jobs(id) ON DELETE CASCADE,
    source_path TEXT NOT NULL,
    target_path TEXT NOT NULL,
    partial_path TEXT,
    snapshot TEXT,
    state TEXT NOT NULL,
    verified_offset INTEGER NOT NULL DEFAULT 0,
    verification_level TEXT NOT NULL,
    total_bytes INTEGER
);
CREATE INDEX items_by_job ON items (job_id);
CREATE TABLE intents (
    id TEXT PRIMARY KEY,
    mutation TEXT NOT NULL,
    expected TEXT,
    state TEXT NOT NULL
);
CREATE INDEX intents_by_state ON intents (state);)sql",

    // 2: trusted host keys.
    R"sql(CREATE TABLE trust (
    host TEXT NOT NULL,
    port INTEGER NOT NULL,
    protocol TEXT NOT NULL,
    key_type TEXT NOT NULL,
    fingerprint TEXT NOT NULL,
    accepted_at INTEGER NOT NULL,
    PRIMARY KEY (host, port, protocol)
);)sql",

    // 3: saved server profiles.
    R"sql(CREATE TABLE profiles (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    host TEXT NOT NULL,
    port INTEGER NOT NULL,
    protocol TEXT NOT NULL,
    username TEXT NOT NULL,
    auth_method TEXT NOT NULL,
    credential_ref TEXT,
    private_key_path TEXT,
    remote_path TEXT NOT NULL,
    local_path TEXT,
    environment TEXT NOT NULL,
    acknowledged_unencrypted INTEGER NOT NULL DEFAULT 0,
    sort_order INTEGER NOT NULL DEFAULT 0
);)sql",

    // 4: sidebar groups and favourite folders.
    R"sql(CREATE TABLE bookmark_groups (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    sort_order INTEGER NOT NULL DEFAULT 0
);
ALTER TABLE profiles ADD COLUMN group_id TEXT
REFERENCES bookmark_groups(id) ON DELETE SET NULL;
CREATE TABLE favorites (
    id TEXT PRIMARY KEY,
    profile_id TEXT NOT NULL REFERENCES profiles(id) ON DELETE CASCADE,
    label TEXT NOT NULL,
    remote_path TEXT NOT NULL,
    local_path TEXT
);
CREATE INDEX favorites_by_profile ON favorites (profile_id);)sql",

    // 5
    "ALTER TABLE profiles ADD COLUMN ca_bundle_path TEXT;",

    // 6
    "ALTER TABLE jobs ADD COLUMN operation TEXT NOT NULL DEFAULT 'copy';",

    // 7: named tab layouts.
    R"sql(CREATE TABLE tab_sets (
    name TEXT NOT NULL,
    side TEXT NOT NULL,
    position INTEGER NOT NULL,
    location TEXT NOT NULL,
    lock TEXT NOT NULL,
    profile_id TEXT,
    PRIMARY KEY (name, side, position)
);)sql",

    // 8
    R"sql(ALTER TABLE jobs ADD COLUMN remote INTEGER NOT NULL DEFAULT 1;
ALTER TABLE jobs ADD COLUMN source_local INTEGER NOT NULL DEFAULT 0;)sql",

    // 9: two-way sync baselines.
    R"sql(CREATE TABLE sync_baselines (
    pair TEXT NOT NULL,
    path TEXT NOT NULL,
    a_size INTEGER,
    a_mtime INTEGER,
    b_size INTEGER,
    b_mtime INTEGER,
    PRIMARY KEY (pair, path)
);)sql",

    // 10
    R"sql(ALTER TABLE profiles ADD COLUMN jump_profile_id TEXT;
ALTER TABLE profiles ADD COLUMN allows_commands INTEGER NOT NULL DEFAULT 0;)sql",

    // 11
    "ALTER TABLE intents ADD COLUMN replacing TEXT;",

    // 12: what the job's listing showed of each item (none in the rows written before).
    "ALTER TABLE items ADD COLUMN listed TEXT;",

    // 13: why an item waits for the user (failed, needs attention), written with that state; the saved server
    // a job was made for.
    R"sql(ALTER TABLE items ADD COLUMN detail TEXT;
ALTER TABLE jobs ADD COLUMN profile_id TEXT;)sql",
};

} // namespace corvane
