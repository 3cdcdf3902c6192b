-- The roles and the database, as the server's superuser (create-database.sh sets the
-- variables). Creates only what is missing, so it can run again.
SELECT format('CREATE ROLE %I NOLOGIN', :'owner')
 WHERE NOT EXISTS (SELECT FROM pg_roles WHERE rolname = :'owner') \gexec
SELECT format('CREATE ROLE %I NOLOGIN', :'station')
 WHERE NOT EXISTS (SELECT FROM pg_roles WHERE rolname = :'station') \gexec
-- UTF-8 keeps every text; the C collation compares texts byte by byte, as SQLite does.
SELECT format('CREATE DATABASE %I OWNER %I TEMPLATE template0 ENCODING %L'
              ' LC_COLLATE %L LC_CTYPE %L', :'database', :'owner', 'UTF8', 'C', 'C')
 WHERE NOT EXISTS (SELECT FROM pg_database WHERE datname = :'database') \gexec
REVOKE ALL ON DATABASE :"database" FROM PUBLIC;
GRANT CONNECT ON DATABASE :"database" TO :"station";
