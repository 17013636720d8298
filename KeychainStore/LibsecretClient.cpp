#include "KeychainStore/LibsecretClient.h"

#include <memory>
#include <utility>

#include <libsecret/secret.h>

#include "KeychainStore/SecretSchema.h"

namespace corvane {

namespace {

struct ErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableUnref {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
struct ValueUnref {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
struct ItemListFree {
    void operator()(GList *items) const { g_list_free_full(items, g_object_unref); }
};

using ErrorHandle = std::unique_ptr<GError, ErrorFree>;
using ServiceHandle = std::unique_ptr<SecretService, ObjectUnref>;
using AttributesHandle = std::unique_ptr<GHashTable, HashTableUnref>;
using ValueHandle = std::unique_ptr<SecretValue, ValueUnref>;
using ItemListHandle = std::unique_ptr<GList, ItemListFree>;

// Collects a GError out-parameter and turns it into a SecretServiceFailure.
class ErrorSlot {
public:
    GError **out() { return &error_; }
    void throwIfSet(const std::string &context = {})
    {
        if (!error_)
            return;
        const ErrorHandle owned(std::exchange(error_, nullptr));
        throw SecretServiceFailure(owned->code, context.empty() ? std::string(owned->message)
                                                                : context + " (" + owned->message + ")");
    }
    ~ErrorSlot()
    {
        if (error_)
            g_error_free(error_);
    }

private:
    GError *error_ = nullptr;
};

// GLib hands a D-Bus proxy's signals, and the release of what its subscriptions hold, to the thread-default
// main context the proxy was made in. The thread calling us may have one that never runs (Qt's event
// dispatcher gives each pool thread one), and what waits in it is lost when the thread ends. So each call
// makes its proxies in a context of its own and runs it until empty before it goes. Declare it before every
// libsecret object of the call, so that it is released last.
class CallContext {
public:
    CallContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
    ~CallContext()
    {
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    CallContext(const CallContext &) = delete;
    CallContext &operator=(const CallContext &) = delete;

private:
    GMainContext *context_;
};

ServiceHandle connect()
{
    ErrorSlot error;
    ServiceHandle service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
    error.throwIfSet("no Secret Service answered on the session bus");
    if (!service)
        throw SecretServiceFailure(0, "no Secret Service answered on the session bus");
    return service;
}

// The two attributes that identify an item. The table borrows the texts, which outlive it.
AttributesHandle attributes(const std::string &service, const std::string &account)
{
    AttributesHandle table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char *>(serviceAttribute),
                        const_cast<char *>(service.c_str()));
    g_hash_table_insert(table.get(), const_cast<char *>(accountAttribute),
                        const_cast<char *>(account.c_str()));
    return table;
}

ValueHandle secretValue(std::string_view secret)
{
    return ValueHandle(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
}

} // namespace

std::optional<std::string> LibsecretClient::lookup(std::string_view service, std::string_view account)
{
    const CallContext context;
    const ServiceHandle connection = connect();
    const std::string serviceText(service), accountText(account);
    ErrorSlot error;
    const ValueHandle value(secret_service_lookup_sync(connection.get(), credentialSchema(),
                                                       attributes(serviceText, accountText).get(), nullptr,
                                                       error.out()));
    error.throwIfSet();
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar *bytes = secret_value_get(value.get(), &length);
    return std::string(bytes, length);
}

int LibsecretClient::update(std::string_view service, std::string_view account, std::string_view secret)
{
    const CallContext context;
    const ServiceHandle connection = connect();
    const std::string serviceText(service), accountText(account);
    ErrorSlot error;
    const ItemListHandle items(secret_service_search_sync(
        connection.get(), credentialSchema(), attributes(serviceText, accountText).get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, error.out()));
    error.throwIfSet();
    const ValueHandle value = secretValue(secret);
    int updated = 0;
    for (GList *item = items.get(); item; item = item->next) {
        secret_item_set_secret_sync(SECRET_ITEM(item->data), value.get(), nullptr, error.out());
        error.throwIfSet();
        ++updated;
    }
    return updated;
}

void LibsecretClient::add(std::string_view service, std::string_view account, std::string_view secret)
{
    const CallContext context;
    const ServiceHandle connection = connect();
    const std::string serviceText(service), accountText(account);
    const std::string label = "Corvane: " + accountText;
    ErrorSlot error;
    secret_service_store_sync(connection.get(), credentialSchema(),
                              attributes(serviceText, accountText).get(), SECRET_COLLECTION_DEFAULT,
                              label.c_str(), secretValue(secret).get(), nullptr, error.out());
    error.throwIfSet();
}

void LibsecretClient::remove(std::string_view service, std::string_view account)
{
    const CallContext context;
    const ServiceHandle connection = connect();
    const std::string serviceText(service), accountText(account);
    ErrorSlot error;
    secret_service_clear_sync(connection.get(), credentialSchema(),
                              attributes(serviceText, accountText).get(), nullptr, error.out());
    error.throwIfSet();
}

} // namespace corvane
