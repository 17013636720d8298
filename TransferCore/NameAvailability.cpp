/*
 * Sorts the outcome of one stat call into an answer: a normal return means taken, and a thrown
 * error is judged by its category.
 */
#include "TransferCore/NameAvailability.h"

#include "TransferCore/TransferError.h"

namespace corvane::NameAvailability {

Answer check(FileService &service, const std::string &path, std::stop_token stop)
{
    try {
        service.stat(path, std::move(stop));
        return {Answer::Kind::taken, {}};
    } catch (const TransferError &error) {
        if (error.category() == TransferErrorCategory::notFound)
            return {Answer::Kind::free, {}};
        return {Answer::Kind::unknown, error.message()};
    } catch (const std::exception &error) {
        // Such an exception carries no category, so it cannot show that the name is free.
        return {Answer::Kind::unknown, error.what()};
    }
}

} // namespace corvane::NameAvailability
