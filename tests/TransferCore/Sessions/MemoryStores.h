#pragma once

// Trust and credential stores kept in memory, for tests of what uses them. Each can be told to fail.

#include "TransferCore/Stores/CredentialStore.h"
#include "TransferCore/Stores/TrustStore.h"
#include "TransferCore/TransferError.h"

#include <exception>
#include <mutex>
#include <unordered_map>

namespace corvane::test {

class MemoryTrustStore : public TrustStore {
public:
    std::optional<TrustRecord> trustRecord(const Endpoint &endpoint) override
    {
        std::lock_guard guard(lock_);
        ++reads;
        if (failure)
            std::rethrow_exception(failure);
        auto found = records.find(endpoint);
        if (found == records.end())
            return std::nullopt;
        return found->second;
    }

    void saveTrustRecord(const TrustRecord &record) override
    {
        std::lock_guard guard(lock_);
        if (failure)
            std::rethrow_exception(failure);
        records.insert_or_assign(record.endpoint, record);
    }

    std::unordered_map<Endpoint, TrustRecord> records;
    std::exception_ptr failure;
    int reads = 0;

private:
    std::mutex lock_;
};

class MemoryCredentialStore : public CredentialStore {
public:
    std::string readSecret(const CredentialRef &ref) override
    {
        std::lock_guard guard(lock_);
        ++reads;
        if (failure)
            std::rethrow_exception(failure);
        auto found = secrets.find(ref);
        if (found == secrets.end())
            throw TransferError(TransferErrorCategory::authentication, std::nullopt,
                                "no saved secret for this profile");
        return found->second;
    }

    void saveSecret(std::string_view secret, const CredentialRef &ref) override
    {
        std::lock_guard guard(lock_);
        secrets.insert_or_assign(ref, std::string(secret));
    }

    void removeSecret(const CredentialRef &ref) override
    {
        std::lock_guard guard(lock_);
        secrets.erase(ref);
    }

    std::unordered_map<CredentialRef, std::string> secrets;
    std::exception_ptr failure;
    int reads = 0;

private:
    std::mutex lock_;
};

} // namespace corvane::test
