-- Inside the database, as the superuser, after the owner's migration made the tables. What a
-- station needs and nothing more: no table is created, altered or dropped by a station. When
-- a newer version of the program adds tables, this file names them too.
REVOKE ALL ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO :"station";
REVOKE ALL ON ALL TABLES IN SCHEMA public FROM :"station";
GRANT SELECT ON schema_version TO :"station";
GRANT SELECT, INSERT, UPDATE ON examinee, examination TO :"station";
-- Saving an examination again replaces its stimuli: the old ones are deleted.
GRANT SELECT, INSERT, UPDATE, DELETE ON stimulus TO :"station";
-- Norm tables are the centre's shared reference: any station imports, replaces, removes and
-- chooses the one in use.
GRANT SELECT, INSERT, UPDATE, DELETE ON norm_table, norm_group, norm_band, norm_in_use
  TO :"station";
\if :allow_delete
GRANT DELETE ON examination TO :"station";
\endif
