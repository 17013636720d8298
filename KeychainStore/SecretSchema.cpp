/*
 * Defines the single schema under which secrets are stored and looked up by two string attributes.
 */
#include "KeychainStore/SecretSchema.h"

#include <libsecret/secret.h>

namespace corvane {

const SecretSchema *credentialSchema()
{
    // A function-local static is built once, even with several threads calling, so the returned
    // pointer stays valid. SECRET_SCHEMA_DONT_MATCH_NAME makes searches compare the attributes
    // alone and not the schema's name; the entry with a null name ends the attribute list.
    static const SecretSchema schema = {"app.corvane.Credential",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {
                                            {serviceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {accountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

} // namespace corvane
