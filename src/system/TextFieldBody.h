#pragma once

#include "JsonKey.h"
#include "StrictJsonWriter.h"

#include <QString>

namespace tunora {

// A request body of one text field: {"key":"value"}.
struct TextFieldBody {
    JsonKey key;
    QString value;

    void writeJson(StrictJsonWriter &json) const { json.field(key, value); }
};

} // namespace tunora
