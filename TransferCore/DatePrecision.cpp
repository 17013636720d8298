/*
 * Compares two times of unequal precision by flooring both to the coarser unit, so neither is
 * judged by digits the other lacks.
 */
#include "TransferCore/DatePrecision.h"

#include <algorithm>

namespace corvane {
namespace {

Date cutDown(Date date, DatePrecision precision)
{
    using namespace std::chrono;
    switch (precision) {
    case DatePrecision::exact:
        break;
    case DatePrecision::second:
        return floor<seconds>(date);
    case DatePrecision::minute:
        return floor<minutes>(date);
    case DatePrecision::day:
        return floor<days>(date);
    }
    return date;
}

} // namespace

bool datesAgree(Date first, DatePrecision firstPrecision, Date second, DatePrecision secondPrecision)
{
    // The enumerators run from finest to coarsest, so the larger is the coarser: exact against
    // minute compares 10:05:42 as 10:05.
    const DatePrecision coarser = std::max(firstPrecision, secondPrecision);
    return cutDown(first, coarser) == cutDown(second, coarser);
}

} // namespace corvane
