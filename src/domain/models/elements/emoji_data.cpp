/*
 * Converts reactions between their stored JSON text and a list. Reading goes from the database
 * value through the text to the checked elements, and writing builds the same shape again, so what
 * toJsonText() gives can be read back by fromJsonText().
 */
#include "domain/models/elements/emoji_data.h"

#include "core/config/json_reader.h"
#include <nlohmann/json.hpp>

namespace vel {

EmojiData EmojiData::fromJsonText(const QString &text) {
    EmojiData out;
    if (text.isEmpty()) return out;
    const nlohmann::ordered_json j = readJsonOrDiscarded(text.toStdString());
    if (j.is_discarded() || !j.is_object()) return out;
    auto it = j.find("emoticons");
    if (it == j.end() || !it->is_array()) return out;
    for (const auto &e : *it) {
        // Returns a fresh object instead of out, which may already hold earlier elements: one bad
        // entry after two good ones gives none, not two.
        if (!e.is_object()) return {};
        auto emo = e.find("emo");
        auto author = e.find("author");
        if (emo == e.end() || author == e.end() || !emo->is_string() || !author->is_string()) return {};
        out.emoticons.push_back(
                {QString::fromStdString(emo->get<std::string>()), QString::fromStdString(author->get<std::string>())});
    }
    return out;
}

EmojiData EmojiData::fromDb(const DbValue &value) {
    // Checked first because the optional from toText() is dereferenced below.
    if (!value.isText()) return {};
    return fromJsonText(*value.toText());
}

QString EmojiData::toJsonText() const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto &e : emoticons)
        list.push_back(nlohmann::ordered_json{{"emo", e.emo.toStdString()}, {"author", e.author.toStdString()}});
    nlohmann::ordered_json j;
    j["emoticons"] = std::move(list);
    return QString::fromStdString(j.dump());
}

} // namespace vel
