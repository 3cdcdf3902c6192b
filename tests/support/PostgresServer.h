#pragma once
// A private PostgreSQL 15 server for tests: a fresh cluster in a temporary folder owned by
// the postgres user, listening on a Unix socket in that folder (and, with TLS, on
// 127.0.0.1 behind a self-signed authority), stopped and removed at the end. Never the
// machine's own server. The tests run as root; the server refuses to, so it runs as
// postgres through runuser.

#include <string>

namespace tarvolin::test {

struct PostgresOptions {
    bool tls = false;       // also listen on 127.0.0.1:Port() with ssl=on, password auth there
    bool durable = true;    // fsync and synchronous commit as a real server has them
    bool plainTcp = false;  // (without tls) also listen on 127.0.0.1:Port(), no TLS, trusted
};

class PostgresServer {
public:
    explicit PostgresServer(PostgresOptions options = {});
    ~PostgresServer();  // stops the server at once and removes the folder
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // False when the cluster could not be made or started; Error() says why.
    bool Ready() const { return ready_; }
    const std::string& Error() const { return error_; }

    const std::string& SocketFolder() const { return folder_; }
    int Port() const { return port_; }
    std::string CaFile() const { return folder_ + "/ca.crt"; }  // with tls

    // Runs SQL as the superuser on `database`; false on any error (the message in Error()).
    // `output` gets psql's unaligned, tuples-only output.
    bool Sql(const std::string& sql, const std::string& database = "postgres",
             std::string* output = nullptr);

    bool Start();  // (again) on the same folder and port; waits until it accepts connections
    bool Stop();   // a fast, clean shutdown
    void Kill();   // SIGKILL to the server and every process of it, whatever they are doing
    bool Running() const;

private:
    bool Run(const std::string& command, std::string* output = nullptr);
    bool MakeCertificates();
    int PostmasterPid() const;

    PostgresOptions options_;
    std::string folder_;
    int port_ = 0;
    bool ready_ = false;
    std::string error_;
    int sqlFiles_ = 0;
};

}  // namespace tarvolin::test
