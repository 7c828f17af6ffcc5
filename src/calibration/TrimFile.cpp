/*
 * Turns the text of a trim file into the records of up to four chips, in two passes that share the
 * store's members. Reading splits the text into m_tokens and sets m_tokenCount; parsing then walks
 * those tokens through NextToken, which leaves the current one in m_token. The walk starts
 * wherever m_tokenIndex stands and nothing here sets it back, so the text must be tokenized first
 * and then parsed once. Values go to the record m_pCurChip points at.
 */
#include "calibration/TrimNumbers.h"
#include "calibration/TrimStore.h"
#include "protocol/InputFile.h"
#include "protocol/PrintableText.h"

namespace sorvain {

namespace {

constexpr std::string_view kSeparators = ", \t\r\n";
constexpr size_t kChipNameLimit = 32;

// What a block key fills: the coefficient rows, twelve decimal columns, or one register.
struct BlockKey {
    std::string_view name;
    TrimColumns TrimChip::*columns;
    int32_t TrimChip::*field;
};

// Names are matched exactly, case included. Kb has neither member set, and ParseChipSection takes
// that as the sign for coefficient rows, so a new entry must set one of the two.
constexpr BlockKey kBlockKeys[] = {
    {"Kb", nullptr, nullptr},
    {"Fpn_lg", &TrimChip::Fpn_lg, nullptr},
    {"Fpn_hg", &TrimChip::Fpn_hg, nullptr},
    {"Temp_calib", &TrimChip::Temp_calib, nullptr},
    {"Rampgen", nullptr, &TrimChip::Rampgen},
    {"AutoV20_lg", nullptr, &TrimChip::AutoV20_lg},
    {"AutoV20_hg", nullptr, &TrimChip::AutoV20_hg},
    {"AutoV15", nullptr, &TrimChip::AutoV15},
    {"Range", nullptr, &TrimChip::Range},
    {"Version", nullptr, &TrimChip::Version},
};

const BlockKey* FindBlockKey(const std::string& token) {
    for (const BlockKey& key : kBlockKeys) {
        if (token == key.name) {
            return &key;
        }
    }
    return nullptr;
}

}  // namespace

int32_t CTrimStore::ReadTrimFile(const std::string& path) {
    const InputFileText file = ReadInputFile(path, kSettingsFileLimit);
    m_bFileOpen = file.status == InputFileStatus::Read ? 1 : 0;
    m_fileRefusal = file.status == InputFileStatus::Refused ? file.error : std::string();
    if (m_bFileOpen) {
        TokenizeTrimText(file.text);
    }
    return m_bFileOpen;
}

void CTrimStore::TokenizeTrimText(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    size_t start = text.find_first_not_of(kSeparators);
    int32_t count = 0;
    while (start != std::string_view::npos && count < kMaxTrimTokens) {
        const size_t end = text.find_first_of(kSeparators, start);
        // A last word with no separator after it is dropped: "DEF chip" without a line end gives
        // the single token "DEF".
        if (end == std::string_view::npos) {
            break;  // text after the last separator is no token
        }
        m_tokens[count++].assign(text.substr(start, end - start));
        start = text.find_first_not_of(kSeparators, end);
    }
    m_tokenCount = count;
}

int32_t CTrimStore::NextToken() {
    if (m_tokenIndex < m_tokenCount) {
        m_token = m_tokens[m_tokenIndex];
    } else {
        m_token.clear();
    }
    // The index also grows past the end, which is how a missing token shows. With three tokens the
    // fourth call clears m_token and returns 4, and TokenRead(4) is false.
    return ++m_tokenIndex;
}

void CTrimStore::ParseTrimFile() {
    int32_t sections = 0;
    bool more = TokenRead(NextToken());
    // The store has four records; a fifth section ends the walk.
    while (more && m_token == "DEF" && sections < kTrimChips) {
        NextToken();
        const std::string name = m_token;
        NextToken();
        if (m_token != "{") {
            break;
        }
        m_pCurChip = &m_chips[sections++];
        // Shown in the status line and written into data files: short and printable.
        m_pCurChip->ChipName = PrintableText(name, kChipNameLimit);
        ParseChipSection();
        more = TokenRead(NextToken());
    }
    m_nChipsParsed = sections;
}

void CTrimStore::ParseChipSection() {
    if (m_pCurChip == nullptr || !TokenRead(NextToken())) {
        return;
    }
    // Dropped before any row changes, so no later correction uses terms of the old rows.
    TrimChanged();
    TrimChip& chip = *m_pCurChip;
    for (;;) {
        const BlockKey* key = FindBlockKey(m_token);
        if (key == nullptr) {
            // The token is already used up, so the caller's next one should be the "DEF" of
            // another section.
            return;  // taken as the section's closing brace
        }
        NextToken();
        if (m_token != "{") {
            return;
        }
        if (key->field != nullptr) {
            ReadHexField(key->field);
        } else if (key->columns != nullptr) {
            // No end check here: a missing value reads as 0.
            for (double& value : chip.*(key->columns)) {
                NextToken();
                value = ParseTrimDecimal(m_token);
            }
        } else {
            // Version 2 must come before Kb for the six-coefficient rows.
            const int coefficients = chip.Version == 2 ? kTrimCoefficients : 4;
            for (auto& row : chip.Kb) {
                for (int j = 0; j < coefficients; ++j) {
                    // This break leaves the inner loop only. The remaining rows each stop at their
                    // first coefficient, and all keep the values they had.
                    if (!TokenRead(NextToken())) {
                        break;
                    }
                    row[j] = ParseTrimDecimal(m_token);
                }
            }
        }
        NextToken();
        // The token read after the closing brace is the next block's key, looked up at the top of
        // the loop.
        if (m_token != "}" || !TokenRead(NextToken())) {
            return;
        }
    }
}

void CTrimStore::ReadHexField(int32_t TrimChip::*field) {
    NextToken();
    if (m_pCurChip != nullptr) {
        m_pCurChip->*field = static_cast<int32_t>(ParseTrimHex(m_token));
    }
}

}  // namespace sorvain
