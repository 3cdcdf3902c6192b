/*
 * Builds a throwaway PostgreSQL cluster by running the server's own command-line tools. The
 * constructor makes the folder, picks a port, runs initdb, appends settings and starts the server;
 * it returns at the first step that fails, leaving ready_ false and the reason in error_. Start,
 * Stop, Sql and the certificate steps go through Run, which turns an exit status into a bool.
 * Running and Kill work from the pid in postmaster.pid instead, so they follow the server across
 * restarts.
 */
#include "tests/support/PostgresServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace tarvolin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kBin = "/usr/lib/postgresql/15/bin/";

// Binding to port 0 makes the kernel pick an unused port, which getsockname reads back; 0 is
// returned on failure. The number matters without TCP too, as PostgreSQL names its Unix socket
// file after it.
int FreeTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Hands a path made by root to the account that initdb and the server run under. False when that
// user does not exist or the change is refused.
bool Own(const std::string& path) {
    const passwd* user = ::getpwnam("postgres");
    return user && ::chown(path.c_str(), user->pw_uid, user->pw_gid) == 0;
}

}  // namespace

PostgresServer::PostgresServer(PostgresOptions options) : options_(options) {
    char pattern[] = "/tmp/tarvolin-pg-XXXXXX";
    // mkdtemp writes the final name over the X's, so pattern has to be a writable array. folder_
    // is still empty on failure, and the destructor then does nothing.
    if (!::mkdtemp(pattern)) {
        error_ = "no temporary folder";
        return;
    }
    folder_ = pattern;
    port_ = FreeTcpPort();
    if (port_ == 0 || !Own(folder_)) {
        error_ = "no free port or no postgres user";
        return;
    }
    ::chmod(folder_.c_str(), 0700);
    const std::string data = folder_ + "/data";
    // Trust authentication lets Sql connect as the database user postgres although the tests run
    // under another system account.
    if (!Run("runuser -u postgres -- " + kBin + "initdb -D " + data +
             " -A trust -U postgres -E UTF8 --locale=C.UTF-8 --no-sync --no-instructions")) {
        error_ = "initdb failed: " + error_;
        return;
    }
    // Appended because the last entry for a setting wins in postgresql.conf, so these lines
    // override what initdb wrote.
    std::ofstream conf(data + "/postgresql.conf", std::ios::app);
    conf << "unix_socket_directories = '" << folder_ << "'\n"
         << "port = " << port_ << "\n"
         << "max_connections = 100\n";
    // With synchronous_commit off a commit can return before its log is written, so Kill may lose
    // the latest ones; a test of what survives a crash needs durable.
    if (!options_.durable)
        conf << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n";
    if (options_.tls) {
        if (!MakeCertificates()) {
            error_ = "certificates failed: " + error_;
            return;
        }
        conf << "listen_addresses = '127.0.0.1'\n"
             << "ssl = on\n"
             << "ssl_cert_file = '" << folder_ << "/server.crt'\n"
             << "ssl_key_file = '" << folder_ << "/server.key'\n";
        // Over TCP only TLS with a password; the socket stays trusted for the test's set-up.
        std::ofstream hba(data + "/pg_hba.conf");
        // Opening without append replaces initdb's rules. The first matching line decides: a TLS
        // connection takes hostssl, a plain one passes over it and meets reject.
        hba << "local all all trust\n"
            << "hostssl all all 127.0.0.1/32 scram-sha-256\n"
            << "host all all 127.0.0.1/32 reject\n";
    } else if (options_.plainTcp) {
        conf << "listen_addresses = '127.0.0.1'\n"
             << "ssl = off\n";
        std::ofstream hba(data + "/pg_hba.conf");
        hba << "local all all trust\n"
            << "host all all 127.0.0.1/32 trust\n";
    } else {
        conf << "listen_addresses = ''\n";
    }
    // Flushes the settings to disk before pg_ctl reads them.
    conf.close();
    ready_ = Start();
}

PostgresServer::~PostgresServer() {
    if (!folder_.empty()) {
        if (Running())
            Run("runuser -u postgres -- " + kBin + "pg_ctl -D " + folder_ +
                "/data -m immediate -w stop");
        // Catches a server that pg_ctl could not stop; after a normal stop postmaster.pid is gone
        // and this returns at once.
        Kill();
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

// Makes an authority, then a server key and request, and signs the request; the first failure ends
// the chain. The subjectAltName lets clients that check the host use localhost or 127.0.0.1.
bool PostgresServer::MakeCertificates() {
    const std::string& d = folder_;
    const std::string quiet = " >/dev/null 2>&1";
    const bool made =
        Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=tarvolin-test-ca "
            "-keyout " +
            d + "/ca.key -out " + d + "/ca.crt" + quiet) &&
        Run("openssl req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout " + d +
            "/server.key -out " + d + "/server.csr" + quiet) &&
        Run("printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > " + d + "/san.ext") &&
        Run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.crt -CAkey " + d +
            "/ca.key -CAcreateserial -days 2 -extfile " + d + "/san.ext -out " + d + "/server.crt" +
            quiet);
    if (!made)
        return false;
    ::chmod((d + "/server.key").c_str(), 0600);
    ::chmod((d + "/ca.crt").c_str(), 0644);
    return Own(d + "/server.key") && Own(d + "/server.crt");
}

// stderr is merged into the pipe so that a tool's message can end up in error_. Success leaves
// error_ as it was, so it keeps the last failure.
bool PostgresServer::Run(const std::string& command, std::string* output) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        error_ = "cannot run: " + command;
        return false;
    }
    std::string text;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, got);
    const int status = ::pclose(pipe);
    if (output)
        *output = text;
    if (status != 0) {
        error_ = text.empty() ? "failed: " + command : text;
        return false;
    }
    return true;
}

// -l sends the server's output to a file. Otherwise the lasting server process would hold Run's
// pipe open and the read loop would not end.
bool PostgresServer::Start() {
    return Run("runuser -u postgres -- " + kBin + "pg_ctl -D " + folder_ + "/data -l " + folder_ +
               "/server.log -w -t 60 start");
}

bool PostgresServer::Stop() {
    return Run("runuser -u postgres -- " + kBin + "pg_ctl -D " + folder_ +
               "/data -m fast -w -t 60 stop");
}

// The pid is the first line of the file; a missing file leaves 0, which callers take as no server.
int PostgresServer::PostmasterPid() const {
    std::ifstream pidFile(folder_ + "/data/postmaster.pid");
    int pid = 0;
    pidFile >> pid;
    return pid;
}

// Signal 0 only tests that the process exists. The check is needed because a killed server leaves
// its pid file behind.
bool PostgresServer::Running() const {
    const int pid = PostmasterPid();
    return pid > 0 && ::kill(pid, 0) == 0;
}

void PostgresServer::Kill() {
    const int pid = PostmasterPid();
    if (pid <= 0)
        return;
    // The backends are the postmaster's children; a crash takes them all, as a power cut does.
    std::vector<int> victims{pid};
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The process name may itself hold spaces or brackets, so fields are counted from the last
        // one. From "4321 (postgres) S 4300" the rest is "S 4300", giving parent 4300. A process
        // that has just ended gives an empty line and is skipped.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        if (parent == pid)
            victims.push_back(std::stoi(name));
    }
    // The list is complete before the first signal: once the postmaster dies its children get
    // another parent and could not be found by its pid.
    for (int victim : victims)
        ::kill(victim, SIGKILL);
    // Waits at most 500 times 10 ms, about 5 seconds, and then goes on regardless.
    for (int i = 0; i < 500 && ::kill(pid, 0) == 0; ++i)
        std::this_thread::sleep_for(10ms);
    // Children reparented to init end by themselves once they see the postmaster gone.
    for (int victim : victims) {
        for (int i = 0; i < 500 && ::kill(victim, 0) == 0; ++i)
            std::this_thread::sleep_for(10ms);
    }
}

// Passing the SQL in a file spares it from shell quoting. ON_ERROR_STOP makes psql exit with an
// error at the first failing statement, which is how Run comes to return false.
bool PostgresServer::Sql(const std::string& sql, const std::string& database, std::string* output) {
    const std::string file = folder_ + "/query-" + std::to_string(++sqlFiles_) + ".sql";
    std::ofstream(file) << sql;
    Own(file);
    const bool ok = Run(kBin + "psql -X -q -t -A -v ON_ERROR_STOP=1 -h " + folder_ + " -p " +
                            std::to_string(port_) + " -U postgres -d " + database + " -f " + file,
                        output);
    std::error_code ignored;
    fs::remove(file, ignored);
    return ok;
}

}  // namespace tarvolin::test
