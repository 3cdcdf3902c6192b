#include "records/Schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <QVersionNumber>

#include <algorithm>
#include <vector>

#include "records/Transaction.h"
#include "tarvolin/Version.h"

namespace tarvolin::records {

namespace {

using Kind = StoreError::Kind;

// Types are those both engines know (TEXT, INTEGER, BIGINT) plus the dialect's words in
// braces. Moments are BIGINT milliseconds since the epoch (UTC) and the station's offset in
// minutes; dates are ISO text (YYYY-MM-DD).
const std::vector<SchemaStep>& Steps() {
    static const std::vector<SchemaStep> steps = {
        {"1.0",
         {
             "CREATE TABLE schema_version (version INTEGER NOT NULL)",
             "CREATE TABLE examinee ("
             " id TEXT NOT NULL PRIMARY KEY,"
             " code TEXT NOT NULL,"
             " code_key TEXT NOT NULL,"
             " surname TEXT NOT NULL,"
             " given_names TEXT NOT NULL,"
             " birth_date TEXT,"
             " sex INTEGER NOT NULL,"
             " notes TEXT NOT NULL,"
             " search_key TEXT NOT NULL,"
             " changed_ms BIGINT NOT NULL,"
             " changed_offset INTEGER NOT NULL,"
             " changed_station TEXT NOT NULL)",
             "CREATE UNIQUE INDEX examinee_code_key ON examinee (code_key)",
             "CREATE TABLE examination ("
             " seq {IDENTITY},"
             " id TEXT NOT NULL UNIQUE,"
             " examinee_id TEXT REFERENCES examinee (id),"
             " station TEXT NOT NULL,"
             " examiner TEXT NOT NULL,"
             " port TEXT NOT NULL,"
             " program INTEGER NOT NULL,"
             " layout INTEGER NOT NULL,"
             " started_ms BIGINT NOT NULL,"
             " started_offset INTEGER NOT NULL,"
             " finished_ms BIGINT NOT NULL,"
             " finished_offset INTEGER NOT NULL,"
             " finished_date TEXT NOT NULL,"
             " has_summary INTEGER NOT NULL,"
             " mean_time INTEGER,"
             " shortest_time INTEGER,"
             " longest_time INTEGER,"
             " correct INTEGER,"
             " no_reaction INTEGER,"
             " no_reaction_correct INTEGER,"
             " wrong_button INTEGER,"
             " should_not_react INTEGER,"
             " between_stimuli INTEGER,"
             " summary_frame {BLOB},"
             " has_details INTEGER NOT NULL,"
             " duration INTEGER,"
             " details_frame {BLOB},"
             " stimulus_count INTEGER,"
             " median_time INTEGER,"
             " error_count INTEGER,"
             " tallies_disagree INTEGER NOT NULL,"
             " attribution INTEGER NOT NULL)",
             "CREATE INDEX examination_finished ON examination (finished_ms, seq)",
             "CREATE INDEX examination_examinee ON examination (examinee_id, finished_ms, seq)",
             "CREATE INDEX examination_station ON examination (station, finished_ms, seq)",
             // The reference group's counts read these alone (partial: unflagged records;
             // examinee and date for narrowing by sex and age).
             "CREATE INDEX examination_median ON examination (program, median_time, finished_ms,"
             " examinee_id, finished_date) WHERE tallies_disagree = 0 AND attribution = 0",
             "CREATE INDEX examination_errors ON examination (program, error_count, finished_ms,"
             " examinee_id, finished_date) WHERE tallies_disagree = 0 AND attribution = 0",
             "CREATE TABLE stimulus ("
             " examination_seq BIGINT NOT NULL REFERENCES examination (seq) ON DELETE CASCADE,"
             " position INTEGER NOT NULL,"
             " seconds INTEGER NOT NULL,"
             " hundredths INTEGER NOT NULL,"
             " kinds INTEGER NOT NULL,"
             " reaction INTEGER NOT NULL,"
             " PRIMARY KEY (examination_seq, position)){COMPACT}",
             "INSERT INTO schema_version (version) VALUES (0)",
         }},
        // What a program needs, kept beside the version (Schema.h). Programs of version 1
        // read the version alone, which this leaves at 1.
        {nullptr,
         {
             "ALTER TABLE schema_version ADD COLUMN current_version INTEGER",
             "ALTER TABLE schema_version ADD COLUMN compatible_from TEXT",
         }},
        // Measurements are written once; what people change leaves an audit row. Statements
        // marked {SQLITE} or {POSTGRES} run on that engine only. Programs before it rewrite
        // and delete stimuli and change examinees directly, so they cannot work beside it.
        {"1.1",
         {
             // Who saved it: the server's login role, never the client's word. Rows from
             // before this step are nobody's ('').
             "ALTER TABLE examination ADD COLUMN saved_by TEXT NOT NULL DEFAULT ''",
             "{POSTGRES}ALTER TABLE examination ALTER COLUMN saved_by SET DEFAULT session_user",
             "CREATE TABLE audit ("
             " seq {IDENTITY},"
             " moment_ms BIGINT NOT NULL,"
             " moment_offset INTEGER NOT NULL,"
             " station TEXT NOT NULL,"
             " examiner TEXT NOT NULL,"
             " server_role TEXT NOT NULL DEFAULT '',"
             " action TEXT NOT NULL,"
             " examination_id TEXT,"
             " examinee_id TEXT,"
             " details TEXT NOT NULL DEFAULT '')",
             "{POSTGRES}ALTER TABLE audit ALTER COLUMN server_role SET DEFAULT session_user",
             "CREATE INDEX audit_moment ON audit (moment_ms, seq)",
             "CREATE INDEX audit_examinee ON audit (examinee_id, moment_ms, seq)",
             "{SQLITE}CREATE TRIGGER audit_no_update BEFORE UPDATE ON audit"
             " BEGIN SELECT RAISE(ABORT, 'the audit trail is append-only'); END",
             "{SQLITE}CREATE TRIGGER audit_no_delete BEFORE DELETE ON audit"
             " BEGIN SELECT RAISE(ABORT, 'the audit trail is append-only'); END",
             "{SQLITE}CREATE TRIGGER examination_written_once BEFORE UPDATE ON examination"
             " WHEN NEW.seq IS NOT OLD.seq OR NEW.id IS NOT OLD.id"
             " OR NEW.station IS NOT OLD.station OR NEW.examiner IS NOT OLD.examiner"
             " OR NEW.port IS NOT OLD.port OR NEW.program IS NOT OLD.program"
             " OR NEW.layout IS NOT OLD.layout OR NEW.started_ms IS NOT OLD.started_ms"
             " OR NEW.started_offset IS NOT OLD.started_offset"
             " OR NEW.finished_ms IS NOT OLD.finished_ms"
             " OR NEW.finished_offset IS NOT OLD.finished_offset"
             " OR NEW.finished_date IS NOT OLD.finished_date"
             " OR NEW.has_summary IS NOT OLD.has_summary OR NEW.mean_time IS NOT OLD.mean_time"
             " OR NEW.shortest_time IS NOT OLD.shortest_time"
             " OR NEW.longest_time IS NOT OLD.longest_time OR NEW.correct IS NOT OLD.correct"
             " OR NEW.no_reaction IS NOT OLD.no_reaction"
             " OR NEW.no_reaction_correct IS NOT OLD.no_reaction_correct"
             " OR NEW.wrong_button IS NOT OLD.wrong_button"
             " OR NEW.should_not_react IS NOT OLD.should_not_react"
             " OR NEW.between_stimuli IS NOT OLD.between_stimuli"
             " OR NEW.summary_frame IS NOT OLD.summary_frame"
             " OR NEW.attribution IS NOT OLD.attribution OR NEW.saved_by IS NOT OLD.saved_by"
             " OR (OLD.has_details <> 0 AND (NEW.has_details IS NOT OLD.has_details"
             " OR NEW.duration IS NOT OLD.duration OR NEW.details_frame IS NOT OLD.details_frame"
             " OR NEW.stimulus_count IS NOT OLD.stimulus_count"
             " OR NEW.median_time IS NOT OLD.median_time OR NEW.error_count IS NOT OLD.error_count"
             " OR NEW.tallies_disagree IS NOT OLD.tallies_disagree))"
             " BEGIN SELECT RAISE(ABORT, 'measurements are written once'); END",
             "{SQLITE}CREATE TRIGGER stimulus_no_update BEFORE UPDATE ON stimulus"
             " BEGIN SELECT RAISE(ABORT, 'measurements are written once'); END",
             // Stimuli go only with their examination (its deletion cascades to them).
             "{SQLITE}CREATE TRIGGER stimulus_no_delete BEFORE DELETE ON stimulus"
             " WHEN EXISTS (SELECT 1 FROM examination WHERE seq = OLD.examination_seq)"
             " BEGIN SELECT RAISE(ABORT, 'measurements are written once'); END",
             // On a server the same rule for every role but the owner's functions: a station
             // adds details once to its own examination and fills in an examinee only where
             // there is none; 42501 reads as "no rights" to the program.
             "{POSTGRES}CREATE FUNCTION tarvolin_examination_written_once() RETURNS trigger"
             " LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$"
             " BEGIN"
             " IF ROW(NEW.seq, NEW.id, NEW.station, NEW.examiner, NEW.port, NEW.program,"
             " NEW.layout, NEW.started_ms, NEW.started_offset, NEW.finished_ms,"
             " NEW.finished_offset, NEW.finished_date, NEW.has_summary, NEW.mean_time,"
             " NEW.shortest_time, NEW.longest_time, NEW.correct, NEW.no_reaction,"
             " NEW.no_reaction_correct, NEW.wrong_button, NEW.should_not_react,"
             " NEW.between_stimuli, NEW.summary_frame, NEW.attribution, NEW.saved_by)"
             " IS DISTINCT FROM ROW(OLD.seq, OLD.id, OLD.station, OLD.examiner, OLD.port,"
             " OLD.program, OLD.layout, OLD.started_ms, OLD.started_offset, OLD.finished_ms,"
             " OLD.finished_offset, OLD.finished_date, OLD.has_summary, OLD.mean_time,"
             " OLD.shortest_time, OLD.longest_time, OLD.correct, OLD.no_reaction,"
             " OLD.no_reaction_correct, OLD.wrong_button, OLD.should_not_react,"
             " OLD.between_stimuli, OLD.summary_frame, OLD.attribution, OLD.saved_by)"
             " OR (OLD.has_details <> 0 AND ROW(NEW.has_details, NEW.duration,"
             " NEW.details_frame, NEW.stimulus_count, NEW.median_time, NEW.error_count,"
             " NEW.tallies_disagree) IS DISTINCT FROM ROW(OLD.has_details, OLD.duration,"
             " OLD.details_frame, OLD.stimulus_count, OLD.median_time, OLD.error_count,"
             " OLD.tallies_disagree)) THEN"
             " RAISE EXCEPTION 'measurements are written once' USING ERRCODE = '42501';"
             " END IF;"
             " IF OLD.examinee_id IS NOT NULL AND NEW.examinee_id IS DISTINCT FROM OLD.examinee_id"
             " AND NOT pg_has_role(current_user,"
             " (SELECT relowner FROM pg_class WHERE oid = TG_RELID), 'USAGE') THEN"
             " RAISE EXCEPTION 'an examination changes hands through tarvolin_assign'"
             " USING ERRCODE = '42501';"
             " END IF;"
             " RETURN NEW;"
             " END $$",
             "{POSTGRES}CREATE TRIGGER examination_written_once BEFORE UPDATE ON examination"
             " FOR EACH ROW EXECUTE FUNCTION tarvolin_examination_written_once()",
             // Which rows a station may touch; the owner (and its functions) is not bound.
             "{POSTGRES}ALTER TABLE examination ENABLE ROW LEVEL SECURITY",
             "{POSTGRES}CREATE POLICY examination_read ON examination FOR SELECT USING (true)",
             "{POSTGRES}CREATE POLICY examination_add ON examination FOR INSERT"
             " WITH CHECK (saved_by = session_user)",
             "{POSTGRES}CREATE POLICY examination_details ON examination FOR UPDATE"
             " USING (saved_by = session_user) WITH CHECK (saved_by = session_user)",
             // A station's stimuli fill in the details of its own examination, nothing more.
             "{POSTGRES}ALTER TABLE stimulus ENABLE ROW LEVEL SECURITY",
             "{POSTGRES}CREATE POLICY stimulus_read ON stimulus FOR SELECT USING (true)",
             "{POSTGRES}CREATE POLICY stimulus_add ON stimulus FOR INSERT WITH CHECK (EXISTS ("
             "SELECT 1 FROM examination x WHERE x.seq = stimulus.examination_seq"
             " AND x.saved_by = session_user AND stimulus.position < x.stimulus_count))",
             // People's changes, checked and written with their audit row in one call. The
             // answer: 0 done, 1 no such examination (or superseded examinee), 2 no such
             // examinee (or a code another examinee has).
             "{POSTGRES}CREATE FUNCTION tarvolin_assign(examination_id TEXT, examinee_id TEXT,"
             " moment_ms BIGINT, moment_offset INTEGER, station TEXT, examiner TEXT)"
             " RETURNS INTEGER LANGUAGE plpgsql SECURITY DEFINER"
             " SET search_path = pg_catalog, public AS $$"
             " DECLARE previous TEXT;"
             " BEGIN"
             " SELECT x.examinee_id INTO previous FROM examination x"
             " WHERE x.id = tarvolin_assign.examination_id FOR UPDATE;"
             " IF NOT FOUND THEN RETURN 1; END IF;"
             " IF tarvolin_assign.examinee_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM examinee e"
             " WHERE e.id = tarvolin_assign.examinee_id) THEN RETURN 2; END IF;"
             " IF previous IS NOT DISTINCT FROM tarvolin_assign.examinee_id THEN RETURN 0; END IF;"
             " UPDATE examination x SET examinee_id = tarvolin_assign.examinee_id"
             " WHERE x.id = tarvolin_assign.examination_id;"
             " INSERT INTO audit (moment_ms, moment_offset, station, examiner, action,"
             " examination_id, examinee_id, details) VALUES (tarvolin_assign.moment_ms,"
             " tarvolin_assign.moment_offset, tarvolin_assign.station, tarvolin_assign.examiner,"
             " CASE WHEN tarvolin_assign.examinee_id IS NULL THEN 'detached' ELSE 'assigned' END,"
             " tarvolin_assign.examination_id, COALESCE(tarvolin_assign.examinee_id, previous),"
             " CASE WHEN previous IS NOT NULL AND tarvolin_assign.examinee_id IS NOT NULL"
             " THEN 'poprzednio: ' || previous ELSE '' END);"
             " RETURN 0;"
             " END $$",
             "{POSTGRES}CREATE FUNCTION tarvolin_delete_examination(examination_id TEXT,"
             " moment_ms BIGINT, moment_offset INTEGER, station TEXT, examiner TEXT)"
             " RETURNS INTEGER LANGUAGE plpgsql SECURITY DEFINER"
             " SET search_path = pg_catalog, public AS $$"
             " DECLARE previous TEXT; kept_program INTEGER;"
             " BEGIN"
             " DELETE FROM examination x WHERE x.id = tarvolin_delete_examination.examination_id"
             " RETURNING x.examinee_id, x.program INTO previous, kept_program;"
             " IF NOT FOUND THEN RETURN 1; END IF;"
             " INSERT INTO audit (moment_ms, moment_offset, station, examiner, action,"
             " examination_id, examinee_id, details) VALUES ("
             " tarvolin_delete_examination.moment_ms, tarvolin_delete_examination.moment_offset,"
             " tarvolin_delete_examination.station, tarvolin_delete_examination.examiner,"
             " 'examination_deleted', tarvolin_delete_examination.examination_id, previous,"
             " 'program ' || kept_program);"
             " RETURN 0;"
             " END $$",
             "{POSTGRES}CREATE FUNCTION tarvolin_save_examinee(id TEXT, code TEXT, code_key TEXT,"
             " surname TEXT, given_names TEXT, birth_date TEXT, sex INTEGER, notes TEXT,"
             " search_key TEXT, changed_ms BIGINT, changed_offset INTEGER, changed_station TEXT,"
             " examiner TEXT)"
             " RETURNS INTEGER LANGUAGE plpgsql SECURITY DEFINER"
             " SET search_path = pg_catalog, public AS $$"
             " DECLARE stored examinee%ROWTYPE; fields TEXT[] := '{}';"
             " BEGIN"
             " PERFORM 1 FROM examinee e WHERE e.code_key = tarvolin_save_examinee.code_key"
             " AND e.id <> tarvolin_save_examinee.id;"
             " IF FOUND THEN RETURN 2; END IF;"
             " SELECT * INTO stored FROM examinee e WHERE e.id = tarvolin_save_examinee.id FOR "
             "UPDATE;"
             " IF NOT FOUND THEN"
             " INSERT INTO examinee (id, code, code_key, surname, given_names, birth_date, sex,"
             " notes, search_key, changed_ms, changed_offset, changed_station)"
             " VALUES (tarvolin_save_examinee.id, tarvolin_save_examinee.code,"
             " tarvolin_save_examinee.code_key, tarvolin_save_examinee.surname,"
             " tarvolin_save_examinee.given_names, tarvolin_save_examinee.birth_date,"
             " tarvolin_save_examinee.sex, tarvolin_save_examinee.notes,"
             " tarvolin_save_examinee.search_key, tarvolin_save_examinee.changed_ms,"
             " tarvolin_save_examinee.changed_offset, tarvolin_save_examinee.changed_station);"
             " INSERT INTO audit (moment_ms, moment_offset, station, examiner, action,"
             " examinee_id) VALUES (tarvolin_save_examinee.changed_ms,"
             " tarvolin_save_examinee.changed_offset, tarvolin_save_examinee.changed_station,"
             " tarvolin_save_examinee.examiner, 'examinee_created', tarvolin_save_examinee.id);"
             " RETURN 0;"
             " END IF;"
             " IF NOT (stored.changed_ms < tarvolin_save_examinee.changed_ms"
             " OR (stored.changed_ms = tarvolin_save_examinee.changed_ms"
             " AND stored.changed_station <= tarvolin_save_examinee.changed_station)) THEN"
             " RETURN 1; END IF;"
             " IF stored.code IS DISTINCT FROM tarvolin_save_examinee.code THEN"
             " fields := fields || 'code'::TEXT; END IF;"
             " IF stored.surname IS DISTINCT FROM tarvolin_save_examinee.surname THEN"
             " fields := fields || 'surname'::TEXT; END IF;"
             " IF stored.given_names IS DISTINCT FROM tarvolin_save_examinee.given_names THEN"
             " fields := fields || 'given_names'::TEXT; END IF;"
             " IF stored.birth_date IS DISTINCT FROM tarvolin_save_examinee.birth_date THEN"
             " fields := fields || 'birth_date'::TEXT; END IF;"
             " IF stored.sex IS DISTINCT FROM tarvolin_save_examinee.sex THEN"
             " fields := fields || 'sex'::TEXT; END IF;"
             " IF stored.notes IS DISTINCT FROM tarvolin_save_examinee.notes THEN"
             " fields := fields || 'notes'::TEXT; END IF;"
             " UPDATE examinee e SET code = tarvolin_save_examinee.code,"
             " code_key = tarvolin_save_examinee.code_key,"
             " surname = tarvolin_save_examinee.surname,"
             " given_names = tarvolin_save_examinee.given_names,"
             " birth_date = tarvolin_save_examinee.birth_date, sex = tarvolin_save_examinee.sex,"
             " notes = tarvolin_save_examinee.notes,"
             " search_key = tarvolin_save_examinee.search_key,"
             " changed_ms = tarvolin_save_examinee.changed_ms,"
             " changed_offset = tarvolin_save_examinee.changed_offset,"
             " changed_station = tarvolin_save_examinee.changed_station"
             " WHERE e.id = tarvolin_save_examinee.id;"
             " IF cardinality(fields) > 0 THEN"
             " INSERT INTO audit (moment_ms, moment_offset, station, examiner, action,"
             " examinee_id, details) VALUES (tarvolin_save_examinee.changed_ms,"
             " tarvolin_save_examinee.changed_offset, tarvolin_save_examinee.changed_station,"
             " tarvolin_save_examinee.examiner, 'examinee_changed', tarvolin_save_examinee.id,"
             " array_to_string(fields, ', '));"
             " END IF;"
             " RETURN 0;"
             " END $$",
             // Nobody runs them but those rights.sql names.
             "{POSTGRES}REVOKE ALL ON FUNCTION tarvolin_assign(TEXT, TEXT, BIGINT, INTEGER, TEXT,"
             " TEXT), tarvolin_delete_examination(TEXT, BIGINT, INTEGER, TEXT, TEXT),"
             " tarvolin_save_examinee(TEXT, TEXT, TEXT, TEXT, TEXT, TEXT, INTEGER, TEXT, TEXT,"
             " BIGINT, INTEGER, TEXT, TEXT) FROM PUBLIC",
         }},
        // Norm tables (NormStore.h), shared by the stations like the examinations. Earlier
        // programs never read them, so they go on using the database. IF NOT EXISTS: tables
        // whose version row was lost and made again as version 1 already hold them.
        {nullptr,
         {
             "CREATE TABLE IF NOT EXISTS norm_table ("
             " name TEXT NOT NULL PRIMARY KEY,"
             " program INTEGER NOT NULL,"
             " scale TEXT NOT NULL,"
             " saved_ms BIGINT NOT NULL,"
             " built_ms BIGINT,"
             " built_offset INTEGER,"
             " first_day TEXT,"
             " last_day TEXT)",
             "CREATE TABLE IF NOT EXISTS norm_group ("
             " table_name TEXT NOT NULL REFERENCES norm_table (name) ON DELETE CASCADE,"
             " position INTEGER NOT NULL,"
             " measure TEXT NOT NULL,"
             " sex INTEGER NOT NULL,"
             " age_from INTEGER,"
             " age_to INTEGER,"
             " size INTEGER NOT NULL,"
             " PRIMARY KEY (table_name, position)){COMPACT}",
             "CREATE TABLE IF NOT EXISTS norm_band ("
             " table_name TEXT NOT NULL REFERENCES norm_table (name) ON DELETE CASCADE,"
             " position INTEGER NOT NULL,"
             " measure TEXT NOT NULL,"
             " sex INTEGER NOT NULL,"
             " age_from INTEGER,"
             " age_to INTEGER,"
             " raw_from DOUBLE PRECISION NOT NULL,"
             " raw_to DOUBLE PRECISION NOT NULL,"
             " score INTEGER NOT NULL,"
             " PRIMARY KEY (table_name, position)){COMPACT}",
             "CREATE TABLE IF NOT EXISTS norm_in_use ("
             " program INTEGER NOT NULL PRIMARY KEY,"
             " table_name TEXT NOT NULL REFERENCES norm_table (name) ON DELETE CASCADE)",
             // A person's earlier examinations of a program, newest first.
             "CREATE INDEX IF NOT EXISTS examination_examinee_program ON examination (examinee_id, "
             "program,"
             " finished_ms, seq)",
         }},
        // Erasing a person and the laboratory's own settings. Programs before it never read
        // the new columns or the table, so they go on using the database.
        {nullptr,
         {
             // What an examination kept after its examinee was erased still says of them: sex
             // and age in whole years on its day, for the reference group and norms. Written
             // only by the erasure (no station may insert or change them).
             "ALTER TABLE examination ADD COLUMN kept_sex INTEGER",
             "ALTER TABLE examination ADD COLUMN kept_age INTEGER",
             // One value per name, shared by every station of the database (the years
             // examinations are kept: retention_years, absent when not set).
             "CREATE TABLE laboratory_setting ("
             " name TEXT NOT NULL PRIMARY KEY,"
             " value TEXT NOT NULL)",
             // The trail stays append-only; only an erasure, while it holds a row here in its
             // own transaction, may empty the details of rows (nothing else of them).
             "{SQLITE}CREATE TABLE audit_scrubbing (examinee_id TEXT NOT NULL)",
             "{SQLITE}DROP TRIGGER audit_no_update",
             "{SQLITE}CREATE TRIGGER audit_no_update BEFORE UPDATE ON audit"
             " WHEN NOT (EXISTS (SELECT 1 FROM audit_scrubbing) AND NEW.details = ''"
             " AND NEW.seq IS OLD.seq AND NEW.moment_ms IS OLD.moment_ms"
             " AND NEW.moment_offset IS OLD.moment_offset AND NEW.station IS OLD.station"
             " AND NEW.examiner IS OLD.examiner AND NEW.server_role IS OLD.server_role"
             " AND NEW.action IS OLD.action AND NEW.examination_id IS OLD.examination_id"
             " AND NEW.examinee_id IS OLD.examinee_id)"
             " BEGIN SELECT RAISE(ABORT, 'the audit trail is append-only'); END",
             // Erasure as one checked change on a server, with its audit row. keep: the
             // examinations stay, with only sex and age; otherwise they go (stimuli with
             // them), which needs the right to delete examinations. The answer: 0 done, 1 no
             // such examinee, 3 no right to delete examinations.
             "{POSTGRES}CREATE FUNCTION tarvolin_erase_examinee(examinee_id TEXT, keep BOOLEAN,"
             " moment_ms BIGINT, moment_offset INTEGER, station TEXT, examiner TEXT)"
             " RETURNS INTEGER LANGUAGE plpgsql SECURITY DEFINER"
             " SET search_path = pg_catalog, public AS $$"
             " DECLARE person examinee%ROWTYPE; taken INTEGER; marks TEXT[];"
             " BEGIN"
             " SELECT * INTO person FROM examinee e WHERE e.id = "
             "tarvolin_erase_examinee.examinee_id"
             " FOR UPDATE;"
             " IF NOT FOUND THEN RETURN 1; END IF;"
             " IF NOT tarvolin_erase_examinee.keep AND NOT has_function_privilege(session_user,"
             " 'tarvolin_delete_examination(text, bigint, integer, text, text)', 'EXECUTE')"
             " THEN RETURN 3; END IF;"
             " IF tarvolin_erase_examinee.keep THEN"
             " UPDATE examination x SET kept_sex = person.sex, kept_age ="
             " CAST(substr(x.finished_date, 1, 4) AS INTEGER)"
             " - CAST(substr(person.birth_date, 1, 4) AS INTEGER)"
             " - CASE WHEN substr(x.finished_date, 6, 5) < substr(person.birth_date, 6, 5)"
             " THEN 1 ELSE 0 END, examinee_id = NULL"
             " WHERE x.examinee_id = person.id;"
             " ELSE"
             " DELETE FROM examination x WHERE x.examinee_id = person.id;"
             " END IF;"
             " GET DIAGNOSTICS taken = ROW_COUNT;"
             // Whatever the trail says of them: its rows about them, and any text that names
             // them, keep their ids and lose their details.
             " marks := ARRAY[person.code, person.surname, person.given_names,"
             " person.birth_date, to_char(to_date(person.birth_date, 'YYYY-MM-DD'),"
             " 'DD.MM.YYYY')];"
             " UPDATE audit a SET details = '' WHERE a.details <> '' AND ("
             " a.examinee_id = person.id OR EXISTS (SELECT 1 FROM unnest(marks) m"
             " WHERE m <> '' AND strpos(a.details, m) > 0));"
             " DELETE FROM examinee e WHERE e.id = person.id;"
             " INSERT INTO audit (moment_ms, moment_offset, station, examiner, action,"
             " examinee_id, details) VALUES (tarvolin_erase_examinee.moment_ms,"
             " tarvolin_erase_examinee.moment_offset, tarvolin_erase_examinee.station,"
             " tarvolin_erase_examinee.examiner, 'examinee_erased', person.id,"
             " CASE WHEN tarvolin_erase_examinee.keep THEN 'badania zachowane bez danych: '"
             " ELSE 'badania usunięte: ' END || taken);"
             " RETURN 0;"
             " END $$",
             "{POSTGRES}REVOKE ALL ON FUNCTION tarvolin_erase_examinee(TEXT, BOOLEAN, BIGINT,"
             " INTEGER, TEXT, TEXT) FROM PUBLIC",
         }},
    };
    return steps;
}

}  // namespace

const VersionedTables& DatabaseTables() {
    static const VersionedTables tables{"schema_version", &Steps(),
                                        "Baza danych pochodzi z nowszej wersji programu.",
                                        "Nie została zmieniona."};
    return tables;
}

Result<SchemaState> ReadSchemaState(QSqlDatabase& db, const Dialect& dialect,
                                    const VersionedTables& tables) {
    const QString table = QLatin1String(tables.versionTable);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(dialect.listTables))
        return dialect.classify(query.lastError());
    bool anyTable = false;
    bool versioned = false;
    while (query.next()) {
        anyTable = true;
        if (query.value(0).toString() == table)
            versioned = true;
    }
    query.finish();
    if (!anyTable)
        return SchemaState{};
    if (!versioned)
        return StoreError::of(Kind::Foreign);
    // Every column, since tables from before current_version and compatible_from lack them;
    // the largest of any rows (an outbox once added a row per version).
    if (!query.exec(QStringLiteral("SELECT * FROM ") + table))
        return dialect.classify(query.lastError());
    const QSqlRecord columns = query.record();
    const int version = columns.indexOf(QStringLiteral("version"));
    const int current = columns.indexOf(QStringLiteral("current_version"));
    const int from = columns.indexOf(QStringLiteral("compatible_from"));
    SchemaState state;
    bool any = false;
    while (query.next()) {
        if (version < 0 || query.value(version).isNull())
            continue;
        any = true;
        state.version = std::max(state.version, query.value(version).toInt());
        if (current >= 0 && !query.value(current).isNull())
            state.current = std::max(state.current, query.value(current).toInt());
        if (from >= 0 && !query.value(from).toString().isEmpty())
            state.compatibleFrom = query.value(from).toString();
    }
    if (!query.isActive())
        return dialect.classify(query.lastError());
    query.finish();
    if (!any)
        return StoreError::of(Kind::Corrupt, table + QStringLiteral(" holds no row"));
    state.current = std::max(state.current, state.version);
    return state;
}

Result<void> CheckUsable(const SchemaState& state, const VersionedTables& tables) {
    if (state.version <= tables.known())
        return {};
    StoreError error = StoreError::of(Kind::NewerSchema);
    QStringList words{QString::fromUtf8(tables.newer)};
    // Only a version newer than this one is worth naming (a table changed by hand may say
    // anything).
    if (QVersionNumber::fromString(state.compatibleFrom) >
        QVersionNumber::fromString(QLatin1String(kVersion))) {
        error.needsVersion = state.compatibleFrom;
        words << QStringLiteral("Potrzebna jest wersja %1 lub nowsza.").arg(state.compatibleFrom);
    }
    words << QString::fromUtf8(tables.untouched);
    error.message = words.join(QLatin1Char(' '));
    return error;
}

Result<void> Migrate(QSqlDatabase& db, const Dialect& dialect, const VersionedTables& tables) {
    // Before the transaction: a statement freed inside one the server has aborted would fail.
    QSqlQuery query(db);
    WriteTransaction transaction(db, dialect);
    if (!transaction.begun())
        return transaction.begun().error();
    if (!dialect.lockSchema.isEmpty() && !query.exec(dialect.lockSchema))
        return dialect.classify(query.lastError());
    query.finish();
    // Read again under the lock: another program may have migrated since the first look.
    Result<SchemaState> state = ReadSchemaState(db, dialect, tables);
    if (!state)
        return state.error();
    if (Result<void> usable = CheckUsable(state.value(), tables); !usable)
        return usable;
    const int known = tables.known();
    if (state.value().current >= known)
        return {};  // nothing to write; the transaction rolls back
    const std::vector<SchemaStep>& steps = *tables.steps;
    for (int step = state.value().current + 1; step <= known; ++step) {
        for (const char* sql : steps[std::size_t(step - 1)].sql) {
            if (!dialect.runs(sql))
                continue;
            if (!query.exec(dialect.expand(sql)))
                return dialect.classify(query.lastError());
        }
    }
    // What a program needs for these tables is what the last step older programs cannot
    // work beside says; steps they can leave it.
    int version = 0;
    QString from;
    for (int step = 1; step <= known; ++step) {
        if (const char* needs = steps[std::size_t(step - 1)].needs) {
            version = step;
            from = QString::fromLatin1(needs);
        }
    }
    if (state.value().version > version) {  // set by hand above what the steps say: kept
        version = state.value().version;
        from = state.value().compatibleFrom;
    }
    query.prepare(QStringLiteral("UPDATE %1 SET version = ?, current_version = ?, "
                                 "compatible_from = ?")
                      .arg(QLatin1String(tables.versionTable)));
    query.addBindValue(version);
    query.addBindValue(known);
    query.addBindValue(from.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(from));
    if (!query.exec())
        return dialect.classify(query.lastError());
    return transaction.commit();
}

}  // namespace tarvolin::records
