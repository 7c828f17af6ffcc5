/*
 * Writes the whole trim store as JSON text. Two small templates turn the fixed arrays into JSON
 * arrays, one function builds the object of a chip, and the exported function adds the store's own
 * state around the chips.
 */
#include "calibration/TrimJson.h"

#include <json/json.h>

namespace sorvain {

namespace {

template <typename Values>
Json::Value Array(const Values& values) {
    Json::Value array(Json::arrayValue);
    for (const auto& value : values) {
        array.append(value);
    }
    return array;
}

// Each row becomes an inner array, so Kb gives 12 arrays of 6 numbers, including the coefficients
// a four-coefficient chip leaves at their defaults.
template <typename Rows>
Json::Value Matrix(const Rows& rows) {
    Json::Value matrix(Json::arrayValue);
    for (const auto& row : rows) {
        matrix.append(Array(row));
    }
    return matrix;
}

Json::Value ChipJson(const TrimChip& chip) {
    Json::Value json(Json::objectValue);
    json["ChipName"] = chip.ChipName;
    json["Version"] = chip.Version;
    json["Rampgen"] = chip.Rampgen;
    json["Range"] = chip.Range;
    json["AutoV20_lg"] = chip.AutoV20_lg;
    json["AutoV20_hg"] = chip.AutoV20_hg;
    json["AutoV15"] = chip.AutoV15;
    json["Kb"] = Matrix(chip.Kb);
    json["Fpn_lg"] = Array(chip.Fpn_lg);
    json["Fpn_hg"] = Array(chip.Fpn_hg);
    json["Temp_calib"] = Array(chip.Temp_calib);
    json["KbInt"] = Matrix(chip.KbInt);
    json["FpnLgInt"] = Array(chip.FpnLgInt);
    json["FpnHgInt"] = Array(chip.FpnHgInt);
    return json;
}

}  // namespace

std::string TrimStoreJson(const CTrimStore& store, std::string_view source,
                          std::string_view status) {
    Json::Value json(Json::objectValue);
    json["source"] = std::string(source);
    json["status"] = std::string(status);
    json["chipsParsed"] = store.m_nChipsParsed;
    json["eepromTrim"] = store.m_bEepromTrim;
    Json::Value& chips = json["chips"] = Json::Value(Json::arrayValue);
    // The four records are written even when fewer were parsed; chipsParsed tells how many
    // sections the file walk filled, and the others show what the store holds for them.
    for (const TrimChip& chip : store.m_chips) {
        chips.append(ChipJson(chip));
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["precision"] = 17;
    writer["precisionType"] = "significant";
    return Json::writeString(writer, json);
}

}  // namespace sorvain
