#pragma once

#include "TransferCore/Profiles/PropertyList.h"

#include <string_view>

namespace corvane {

// Reads the binary property-list form ("bplist00": objects, an offset table and a trailer). Every offset,
// count and reference is checked against the data before it is followed; an object that contains itself,
// nesting beyond PropertyList::maxDepth, or more decoded content than a bounded multiple of the data's size
// (objects shared by many containers are decoded once per use) throws PropertyListError. Any thread.
PropertyList readBinaryPropertyList(std::string_view data);

} // namespace corvane
