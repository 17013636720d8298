#pragma once

#include "TransferCore/Profiles/PropertyList.h"

#include <string_view>

namespace corvane {

// Reads the XML property-list form with pugixml. The document type declaration is passed over unread, so no
// entity it declares is ever expanded and nothing outside the data is fetched; only the five predefined
// entities and character references are decoded. Nesting beyond PropertyList::maxDepth, an unknown element
// or a malformed value throws PropertyListError. Any thread.
PropertyList readXmlPropertyList(std::string_view data);

} // namespace corvane
