#pragma once
// Every store operation answers with a value or a StoreError: nothing is thrown across the
// store's interface. The message is Polish, for a message box; `detail` is the engine's own
// words for a developer and never holds record data (names, codes, notes).

#include <QString>

#include <optional>
#include <utility>

namespace tarvolin::records {

struct StoreError {
    enum class Kind {
        Invalid,      // the record breaks a rule (no code, bad id, program out of 1..9, ...)
        NotFound,     // no record with that id or code
        Duplicate,    // another examinee has that code
        Unreadable,   // the database file or folder cannot be read, or is not a file
        Corrupt,      // not a database, or a damaged one
        Foreign,      // a database, but not this program's
        NewerSchema,  // made by a newer version of the program; left untouched
        Locked,       // another program holds the database for longer than the wait
        ReadOnly,     // the file, its folder or the disk cannot be written
        Unavailable,  // a database server that does not answer
        Failed,       // anything else the engine reports (disk full, I/O error)
        Denied,       // the server refuses this account: its login or its rights
        Untrusted,    // the server's identity cannot be confirmed (its TLS certificate)
        Superseded,   // a later change of the same examinee is kept; this one was not written
    };
    Kind kind = Kind::Failed;
    QString message;
    QString detail;
    // NewerSchema: the oldest program version that can use the database, when it says.
    QString needsVersion = {};

    // The kind with its standard message.
    static StoreError of(Kind kind, QString detail = {});
    static StoreError withMessage(Kind kind, QString message, QString detail = {});
};

// A value of T, or the error that stopped it.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(StoreError error) : error_(std::move(error)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    const StoreError& error() const { return error_; }

private:
    std::optional<T> value_;
    StoreError error_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(StoreError error) : ok_(false), error_(std::move(error)) {}
    // Whether any call worked, without its value.
    template <class T>
    Result(const Result<T>& other)
        : ok_(other.ok()), error_(other.ok() ? StoreError{} : other.error()) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const StoreError& error() const { return error_; }

private:
    bool ok_ = true;
    StoreError error_;
};

}  // namespace tarvolin::records
