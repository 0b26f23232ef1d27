#pragma once

#include "zarnutil.h"

#include <string>
#include <vector>

// The text form of every field, for comparing field lists.
inline std::vector<std::string> Texts(const TVariantArray& Fields)
{
    std::vector<std::string> texts;
    for (const auto& field : Fields)
        texts.push_back(FieldToString(field));
    return texts;
}
