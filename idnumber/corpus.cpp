// The labelled corpus: line templates of logs, JSON, CSV and prose, filled from one SplitMix64 stream with made
// numbers, made near misses and look-alikes, each look-alike of a number's shape checked to fail for two reasons
// or more, so that no label depends on the finder under measure.
#include "corpus.hpp"

#include <array>
#include <bit>
#include <cctype>
#include <cstdio>

#include "layout.hpp"
#include "permutation.hpp"

namespace velunor::idnumber {

std::string_view expect_code(expect e)
{
    switch (e) {
    case expect::number:
        return "number";
    case expect::near:
        return "near";
    case expect::none:
        break;
    }
    return "none";
}

namespace {

// Each plan's request and what its numbers are.
struct plan_word {
    std::string_view what;
    const char* kind;
    const char* born;
    const char* invalid;
};
constexpr std::array<plan_word, 11> plan_words{{
    {"resident", "resident", nullptr, nullptr},
    {"resident-15", "resident", "1930..1999", nullptr},
    {"permit-hk", "permit-hk", nullptr, nullptr},
    {"permit-mo", "permit-mo", nullptr, nullptr},
    {"permit-tw", "permit-tw", nullptr, nullptr},
    {"foreign-2023", "foreign-2023", nullptr, nullptr},
    {"near-resident", "resident", nullptr, "check,date,future,early,region,period"},
    {"near-permit", "permit-hk", nullptr, "check,date,future,early"},
    {"near-foreign", "foreign-2023", nullptr, "check,nationality,china"},
    {"near-length", "resident", nullptr, "length"},
    {"near-character", "resident", nullptr, "character"},
}};
enum plan_index : std::size_t {
    resident_plan,
    fifteen_plan,
    hk_plan,
    mo_plan,
    tw_plan,
    foreign_plan,
    near_resident_plan,
    near_permit_plan,
    near_foreign_plan,
    length_plan,
    character_plan
};

constexpr std::array<std::string_view, 12> names{"张伟", "王芳", "李娜",   "刘洋", "陈静", "杨磊",
                                                 "赵敏", "黄勇", "周杰伦", "吴霞", "徐涛", "孙丽"};

// The templates of a line: {N} the planted number (or a look-alike on lines that plant none), and filler.
constexpr std::array<std::string_view, 10> templates{
    "{ts} INFO [user-service] request_id={snow} user={N} phone={phone} took={n}ms\n",
    "{\"ts\":{ms},\"order\":\"{order}\",\"customer\":{\"name\":\"{name}\",\"id_no\":\"{N}\",\"phone\":\"+86{phone}\"}}"
    "\n",
    "{n},{name},{N},{phone},{card},2026-12-21\n",
    "客户{name}（身份证号：{N}）于2026年12月21日办理业务，卡号{card}。\n",
    "10.0.{n}.{n} - - [21/Dec/2026:08:00:00 +0800] \"GET /api/v1/users?idcard={N}&page={n} HTTP/1.1\" 200 {n}\n",
    "{ts} WARN audit: subject={N};credit_code={uscc};trace={snow}\n",
    "{ts} DEBUG lookup ID{N} ok, stamp {stamp}\n",
    "{ts} DEBUG cache key {N}abc hit, order {order}\n",
    "【{name}】证件：{N}，订单：{order}，时间：{ms}\n",
    "{ts} INFO [order-service] order={order} card={card} amount={n}.{n} at={stamp} by={N}\n",
};

bool is_digit(char c)
{
    return static_cast<unsigned char>(c - '0') <= 9;
}

// A look-alike is one only when every run in it that a finder may read as a number (18 digits, 17 and X or x,
// 15 digits: maximal runs of ASCII digits, read here by a plain loop of its own) is rejected by check for two
// reasons or more: it is then neither a number nor a near miss of one fault. The templates put no digit and no
// X beside a look-alike.
bool plainly_no_number(std::string_view t)
{
    for (std::size_t at = 0; at < t.size();) {
        if (!is_digit(t[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < t.size() && is_digit(t[end]))
            ++end;
        const std::size_t run = end - at;
        const bool x = run == 17 && end < t.size() && (t[end] == 'X' || t[end] == 'x');
        if (run == 18 || run == 15 || x) {
            const check_result r =
                check_number(t.substr(at, x ? 18 : run), {corpus_as_of, region_rule::strict}, registry::instance());
            if (std::popcount(r.reasons) < 2)
                return false;
        }
        at = end;
    }
    return true;
}

// The Luhn digit that ends a bank card number of these digits.
char luhn_digit(std::string_view body)
{
    int sum = 0;
    bool twice = true;
    for (std::size_t i = body.size(); i-- > 0; twice = !twice) {
        int d = body[i] - '0';
        if (twice && (d *= 2) > 9)
            d -= 9;
        sum += d;
    }
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

} // namespace

struct corpus_maker::plans {
    std::vector<make_plan> made;
};

result<corpus_maker> corpus_maker::create(const corpus_options& options, const registry& regions)
{
    if (options.every == 0)
        return said([](language l) { return say(l, "every: a whole number from 1"); });
    auto made = std::make_shared<plans>();
    for (std::size_t i = 0; i < plan_words.size(); ++i) {
        make_request request;
        request.all = true;
        request.kind = plan_words[i].kind;
        if (plan_words[i].born)
            request.born = plan_words[i].born;
        if (plan_words[i].invalid)
            request.invalid = plan_words[i].invalid;
        request.seed = mix64(options.seed ^ mix64(i + 0x5bd1e995));
        auto plan = plan_make(request, corpus_as_of, regions);
        if (!plan)
            return said([&](language l) {
                return say(l, "{what}: {error}", {{"what", plan_words[i].what}, {"error", plan.error(l)}});
            });
        made->made.push_back(std::move(plan).value());
    }
    return corpus_maker(options, std::move(made));
}

corpus_maker::corpus_maker(const corpus_options& options, std::shared_ptr<const plans> made)
    : options_(options), plans_(std::move(made)), state_(mix64(options.seed ^ 0x243f6a8885a308d3ULL)),
      next_(plan_words.size(), 0)
{}

std::uint64_t corpus_maker::draw()
{
    state_ += 0x9e3779b97f4a7c15ULL;
    return mix64(state_);
}

// A filler token of the named shape; look-alikes among them get labels of their own by the caller.
std::string corpus_maker::token(std::string_view shape)
{
    const auto digits = [&](std::string& to, int count) {
        for (int i = 0; i < count; ++i)
            to.push_back(static_cast<char>('0' + draw() % 10));
    };
    std::string t;
    if (shape == "n") {
        t = std::to_string(draw() % 1000);
    } else if (shape == "name") {
        t = names[draw() % names.size()];
    } else if (shape == "ts") {
        const std::uint64_t ms = line_ * 137 % 86400000;
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "2026-12-21T%02u:%02u:%02u.%03uZ", static_cast<unsigned>(ms / 3600000),
                      static_cast<unsigned>(ms / 60000 % 60), static_cast<unsigned>(ms / 1000 % 60),
                      static_cast<unsigned>(ms % 1000));
        t = buffer;
    } else if (shape == "ms") {
        t = std::to_string(1766246400000ULL + line_ * 137); // 13 digits
    } else if (shape == "stamp") {
        t = "20261221"; // yyyyMMddHHmmssSSS: 17 digits
        digits(t, 9);
    } else if (shape == "phone") {
        t = "13";
        digits(t, 9);
    } else if (shape == "snow") { // a snowflake id of 19 digits, or of 18 that check rejects twice over
        do {
            t.assign(1, '1');
            digits(t, draw() % 4 == 0 ? 17 : 18);
        } while (!plainly_no_number(t));
    } else if (shape == "order") {
        do {
            t = "2026122";
            digits(t, 11);
        } while (!plainly_no_number(t));
    } else if (shape == "card") {
        static constexpr std::array<std::string_view, 4> prefixes{"622126", "621226", "622700", "622202"};
        t = prefixes[draw() % prefixes.size()];
        digits(t, draw() % 2 ? 12 : 9); // 19 or 16 digits with the Luhn digit
        t.push_back(luhn_digit(t));
        // (A 16- or 19-digit run holds no run a finder reads.)
    } else if (shape == "uscc") {
        static constexpr std::string_view alphabet = "0123456789ABCDEFGHJKLMNPQRTUWXY";
        do {
            t = "91";
            t += digits_text(static_cast<std::uint32_t>(110000 + draw() % 550000), 6);
            for (int i = 0; i < 9; ++i) // mostly digits, as most organisation codes are
                t.push_back(draw() % 4 ? static_cast<char>('0' + draw() % 10) : alphabet[10 + draw() % 21]);
            t.push_back(alphabet[draw() % alphabet.size()]);
        } while (!plainly_no_number(t));
    }
    return t;
}

void corpus_maker::plant(std::string& line, std::uint64_t line_offset, std::vector<corpus_label>& labels)
{
    static constexpr std::array<plan_index, 20> mix{resident_plan,
                                                    resident_plan,
                                                    resident_plan,
                                                    resident_plan,
                                                    resident_plan,
                                                    resident_plan,
                                                    resident_plan,
                                                    fifteen_plan,
                                                    hk_plan,
                                                    mo_plan,
                                                    tw_plan,
                                                    foreign_plan,
                                                    near_resident_plan,
                                                    near_resident_plan,
                                                    near_resident_plan,
                                                    near_resident_plan,
                                                    near_permit_plan,
                                                    near_foreign_plan,
                                                    fifteen_plan,
                                                    resident_plan};
    const plan_index p = mix[draw() % mix.size()];
    const make_plan& plan = plans_->made[p];
    const bool near = p == near_resident_plan || p == near_permit_plan || p == near_foreign_plan;
    for (;;) {
        const made m = plan.number(next_[p]++ % plan.count());
        std::string text(m.text());
        if (p == fifteen_plan)
            text = text.substr(0, 6) + text.substr(8, 9);
        if (text.back() == 'X' && draw() % 4 == 0)
            text.back() = 'x';
        const check_result r = check_number(text, {corpus_as_of, region_rule::strict}, registry::instance());
        if (near ? !std::has_single_bit(r.reasons) : r.reasons != 0)
            continue; // (every made number is; a near miss of several reasons is passed over)
        corpus_label& l = labels.emplace_back();
        l.offset = line_offset + line.size();
        l.what = near ? plan_words[p].what : kind_code(r.number_kind);
        l.expected = near ? expect::near : expect::number;
        if (near)
            l.reason = reason_code(static_cast<reason>(r.reasons));
        l.text = text;
        line += text;
        return;
    }
}

void corpus_maker::look_alike(std::string& line, std::uint64_t line_offset, std::vector<corpus_label>& labels)
{
    std::string text;
    std::string_view what;
    switch (draw() % 8) {
    case 0:
    case 1: { // a 19-digit run that holds a valid number: a digit before it, or one after it
        const make_plan& plan = plans_->made[resident_plan];
        do
            text = std::string(plan.number(next_[resident_plan]++ % plan.count()).text());
        while (text.back() == 'X');
        if (draw() % 2)
            text.insert(0, 1, '6');
        else
            text.push_back(luhn_digit(text));
        what = "bank-card-holding-number";
        break;
    }
    case 2:
        text = token("card");
        what = "bank-card";
        break;
    case 3:
        text = token("order");
        what = "order-number";
        break;
    case 4:
        text = token("snow");
        what = "snowflake-id";
        break;
    case 5:
        text = token("uscc");
        what = "credit-code";
        break;
    case 6:
    case 7: {
        const plan_index p = draw() % 2 ? length_plan : character_plan;
        const make_plan& plan = plans_->made[p];
        do
            text = std::string(plan.number(next_[p]++ % plan.count()).text());
        while (!plainly_no_number(text));
        what = plan_words[p].what;
        break;
    }
    }
    corpus_label& l = labels.emplace_back();
    l.offset = line_offset + line.size();
    l.what = what;
    l.expected = expect::none;
    l.text = text;
    line += text;
}

bool corpus_maker::next_line(std::string& text, std::vector<corpus_label>& labels)
{
    if (line_ == options_.lines)
        return false;
    const std::string_view pattern = templates[draw() % templates.size()];
    const bool planting = draw() % options_.every == 0;
    const std::size_t start = text.size();
    for (std::size_t i = 0; i < pattern.size();) {
        const bool placeholder = pattern[i] == '{' && pattern.find('}', i) != std::string_view::npos &&
                                 i + 1 < pattern.size() &&
                                 (std::islower(static_cast<unsigned char>(pattern[i + 1])) || pattern[i + 1] == 'N');
        if (!placeholder) {
            text.push_back(pattern[i++]);
            continue;
        }
        const std::size_t end = pattern.find('}', i);
        const std::string_view name = pattern.substr(i + 1, end - i - 1);
        i = end + 1;
        if (name == "N") {
            std::string piece;
            if (planting)
                plant(piece, offset_ + (text.size() - start), labels);
            else
                look_alike(piece, offset_ + (text.size() - start), labels);
            text += piece;
            continue;
        }
        const std::string t = token(name);
        if (name == "snow" || name == "order" || name == "card") { // look-alikes in the filler, labelled too
            corpus_label& l = labels.emplace_back();
            l.offset = offset_ + (text.size() - start);
            l.what = name == "snow" ? "snowflake-id" : name == "order" ? "order-number" : "bank-card";
            l.text = t;
        }
        text += t;
    }
    offset_ += text.size() - start;
    ++line_;
    return true;
}

} // namespace velunor::idnumber
