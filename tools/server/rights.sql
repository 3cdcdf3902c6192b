-- Inside the database, as the superuser, after the owner's migration made the tables. What a
-- station needs and nothing more: no table is created, altered or dropped by a station. When
-- a newer version of the program adds tables, this file names them too. `station` is the
-- group every station's own login role belongs to (create-station.sh).
REVOKE ALL ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO :"station";
REVOKE ALL ON ALL TABLES IN SCHEMA public FROM :"station";
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA public FROM :"station";
GRANT SELECT ON schema_version TO :"station";
-- Measurements are written once: a station adds its examinations and stimuli (the role that
-- saved is the server's default, never the station's word) and adds the details once to its
-- own (row security and a trigger check that); it changes nothing else of them, and deletes
-- nothing.
GRANT SELECT ON examination, stimulus TO :"station";
GRANT INSERT (id, examinee_id, station, examiner, port, program, layout, started_ms,
              started_offset, finished_ms, finished_offset, finished_date, has_summary,
              mean_time, shortest_time, longest_time, correct, no_reaction,
              no_reaction_correct, wrong_button, should_not_react, between_stimuli,
              summary_frame, has_details, duration, details_frame, stimulus_count, median_time,
              error_count, tallies_disagree, attribution) ON examination TO :"station";
GRANT UPDATE (examinee_id, has_details, duration, details_frame, stimulus_count, median_time,
              error_count, tallies_disagree) ON examination TO :"station";
GRANT INSERT ON stimulus TO :"station";
-- Examinees are read here; created and changed through the server's function, which checks
-- the change and writes its audit row.
GRANT SELECT ON examinee TO :"station";
-- The audit trail: read and added to (the server names the role), never changed or deleted.
GRANT SELECT ON audit TO :"station";
GRANT INSERT (moment_ms, moment_offset, station, examiner, action, examination_id,
              examinee_id, details) ON audit TO :"station";
-- What people change, each with its audit row in the same transaction.
GRANT EXECUTE ON FUNCTION tarvolin_assign(TEXT, TEXT, BIGINT, INTEGER, TEXT, TEXT),
    tarvolin_save_examinee(TEXT, TEXT, TEXT, TEXT, TEXT, TEXT, INTEGER, TEXT, TEXT, BIGINT,
                           INTEGER, TEXT, TEXT) TO :"station";
-- Erasing a person at their request, keeping their examinations without personal data, is
-- every station's; erasing them with their examinations checks inside the function that the
-- station may delete examinations (the grant below).
GRANT EXECUTE ON FUNCTION tarvolin_erase_examinee(TEXT, BOOLEAN, BIGINT, INTEGER, TEXT, TEXT)
    TO :"station";
-- The laboratory's settings (how many years examinations are kept) are the centre's.
GRANT SELECT, INSERT, UPDATE, DELETE ON laboratory_setting TO :"station";
-- Norm tables are the centre's shared reference: any station imports, replaces, removes and
-- chooses the one in use.
GRANT SELECT, INSERT, UPDATE, DELETE ON norm_table, norm_group, norm_band, norm_in_use
  TO :"station";
\if :allow_delete
GRANT EXECUTE ON FUNCTION tarvolin_delete_examination(TEXT, BIGINT, INTEGER, TEXT, TEXT)
    TO :"station";
\endif
