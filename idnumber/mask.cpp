// Masking identity numbers: the words of a keep and a key, the classes, and the masker.
#include "mask.hpp"

#include <algorithm>

namespace velunor::idnumber {

namespace {

constexpr std::string_view place_words[] = {"", "province", "prefecture", "region"};
constexpr std::string_view time_words[] = {"", "decade", "year", "month", "date"};

template <class T, std::size_t N>
std::optional<T> word_index(const std::string_view (&words)[N], std::string_view word)
{
    for (std::size_t i = 1; i < N; ++i)
        if (words[i] == word)
            return static_cast<T>(i);
    return std::nullopt;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

result<mask_keep> parse_keep(std::string_view list)
{
    if (list == "none")
        return mask_keep{};
    mask_keep keep;
    keep.nationality = true;
    bool any = false;
    for (;;) {
        const std::size_t comma = std::min(list.find(','), list.size());
        const std::string_view word = list.substr(0, comma);
        if (const auto place = word_index<keep_place>(place_words, word)) {
            if (keep.place != keep_place::none)
                return failure{"at most one of region, prefecture, province: " + quoted(word)};
            keep.place = *place;
        } else if (const auto time = word_index<keep_time>(time_words, word)) {
            if (keep.time != keep_time::none)
                return failure{"at most one of date, month, year, decade: " + quoted(word)};
            keep.time = *time;
        } else if (word == "sex") {
            if (keep.sex)
                return failure{"sex is named twice"};
            keep.sex = true;
        } else if (word == "none") {
            return failure{"none is named alone"};
        } else {
            return failure{"nothing to keep is named " + quoted(word) +
                           " (region, prefecture, province, date, month, year, decade, sex, none)"};
        }
        any = true;
        if (comma == list.size())
            break;
        list.remove_prefix(comma + 1);
    }
    if (!any)
        return failure{"an empty keep"};
    return keep;
}

std::string keep_list(const mask_keep& keep)
{
    std::string out;
    const auto add = [&](std::string_view word) {
        if (!out.empty())
            out += ',';
        out += word;
    };
    if (keep.place != keep_place::none)
        add(place_words[static_cast<std::size_t>(keep.place)]);
    if (keep.time != keep_time::none)
        add(time_words[static_cast<std::size_t>(keep.time)]);
    if (keep.sex)
        add("sex");
    return out.empty() ? "none" : out;
}

result<mask_key> parse_mask_key(std::string_view file_content)
{
    std::string_view digits = file_content;
    if (digits.ends_with("\r\n"))
        digits.remove_suffix(2);
    else if (digits.ends_with('\n'))
        digits.remove_suffix(1);
    // The content is a secret: the message says what is wrong with it, never what it holds.
    if (digits.size() != 64)
        return failure{"a key file holds 64 hexadecimal digits and at most a line break; this one holds " +
                       std::to_string(file_content.size()) + " bytes"};
    mask_key key{};
    for (std::size_t i = 0; i < 32; ++i) {
        const int high = hex_value(digits[2 * i]), low = hex_value(digits[2 * i + 1]);
        if (high < 0 || low < 0) {
            key.fill(0);
            return failure{"a key file holds 64 hexadecimal digits and at most a line break; this one has "
                           "another character"};
        }
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return key;
}

std::string mask_key_text(const mask_key& key)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(65);
    for (std::uint8_t b : key) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    out += '\n';
    return out;
}

std::vector<std::string_view> mask_editions()
{
    return {"2024"};
}

std::string_view mask_outcome_code(mask_outcome outcome)
{
    switch (outcome) {
    case mask_outcome::masked:
        return "masked";
    case mask_outcome::near_miss:
        return "near_miss";
    case mask_outcome::passed:
        return "passed";
    }
    return "";
}

// Until the classes are built: each kind's default as the format will name it, and no sizes.
result<mask_keep> default_keep(kind k, std::string_view edition, const registry&)
{
    if (!edition.empty() && edition != "2024")
        return failure{"no edition is named " + quoted(edition) + " (2024)"};
    mask_keep keep{keep_place::province, keep_time::year, true, true};
    if (k == kind::permit_hk || k == kind::permit_mo || k == kind::permit_tw || k == kind::foreign_2023)
        keep = {keep_place::none, keep_time::none, true, true};
    return keep;
}

result<std::vector<mask_classes>> describe_mask_classes(const mask_options& options, const registry& regions)
{
    std::vector<mask_classes> out;
    for (kind k : all_kinds) {
        if (k == kind::foreign_2017)
            continue;
        auto keep = options.keep ? result<mask_keep>(*options.keep) : default_keep(k, options.edition, regions);
        if (!keep)
            return failure{keep.error()};
        out.push_back({k, keep.value(), 0, 0, {}});
    }
    return out;
}

struct masker::state {
    mask_key key{};
    std::string edition;
    std::array<mask_keep, 8> keeps{};
    ~state()
    {
        volatile std::uint8_t* bytes = key.data();
        for (std::size_t i = 0; i < key.size(); ++i)
            bytes[i] = 0;
    }
};

result<masker> masker::create(const mask_key& key, const mask_options& options, const registry& regions)
{
    const std::vector<std::string_view> editions = mask_editions();
    const std::string_view edition = options.edition.empty() ? editions.back() : options.edition;
    if (std::find(editions.begin(), editions.end(), edition) == editions.end())
        return failure{"no edition is named " + quoted(edition) + " (2024)"};
    auto s = std::make_shared<state>();
    s->key = key;
    s->edition = edition;
    for (kind k : all_kinds) {
        auto keep = options.keep ? result<mask_keep>(*options.keep) : default_keep(k, edition, regions);
        if (!keep)
            return failure{keep.error()};
        s->keeps[static_cast<std::size_t>(k)] = keep.value();
    }
    return masker(std::move(s));
}

// Until the cipher is in: the input as it came, with the outcome it will have.
mask_outcome masker::mask_to(std::string_view in, char* out) const
{
    std::copy(in.begin(), in.end(), out);
    return std::any_of(in.begin(), in.end(), [](char c) { return c >= '0' && c <= '9'; }) ? mask_outcome::near_miss
                                                                                          : mask_outcome::passed;
}

mask_outcome masker::unmask_to(std::string_view in, char* out) const
{
    return mask_to(in, out);
}

mask_outcome masker::mask(std::string_view in, std::string& out) const
{
    out.resize(in.size());
    return mask_to(in, out.data());
}

mask_outcome masker::unmask(std::string_view in, std::string& out) const
{
    out.resize(in.size());
    return unmask_to(in, out.data());
}

const mask_keep& masker::keep_of(kind k) const
{
    return state_->keeps[static_cast<std::size_t>(k)];
}

std::string_view masker::edition() const
{
    return state_->edition;
}

} // namespace velunor::idnumber
