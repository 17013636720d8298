/*
 * Sorts a stored exception by rethrowing it; TransferError is caught first so that its own words
 * are used and logged.
 */
#include "TransferCore/Execution/FailureText.h"

#include "TransferCore/FailureWords.h"

namespace corvane {

std::string failureText(const std::exception_ptr &failure)
{
    try {
        // `failure` must hold an exception; rethrowing a null pointer is undefined.
        std::rethrow_exception(failure);
    } catch (const TransferError &error) {
        logFailure("a transfer", error);
        return failureWords(error);
    } catch (const std::exception &error) {
        return error.what();
    } catch (...) {
        return "an unknown failure";
    }
}

} // namespace corvane
