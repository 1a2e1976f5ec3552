// A small JSON document model with a strict reader and a writer, enough for kuvclip's typed
// tables. Numbers keep their source text so that integers and decimals are told apart and
// money keeps every digit.
#pragma once

#include <string>
#include <vector>

struct TJsonMember;

struct TJsonValue {
  enum TKind { jNull, jBool, jNumber, jString, jArray, jObject };
  TKind Kind = jNull;
  bool Bool = false;
  std::string Text;  // a number's source text, or a string's UTF-8 characters
  std::vector<TJsonValue> Items;
  std::vector<TJsonMember> Members;

  // The member named Name, or nullptr (objects only).
  const TJsonValue* Find(const std::string& name) const;
  const char* KindName() const;
};

struct TJsonMember {
  std::string Name;
  TJsonValue Value;
};

// Parses UTF-8 JSON text. Throws TJsonError with line and column for anything malformed,
// nesting deeper than 64 levels or characters that are not valid UTF-8.
TJsonValue ParseJson(const std::string& text);

struct TJsonError {
  std::string Message;  // "line 3, column 7: expected ',' or ']'"
};

// The JSON string literal for UTF-8 text S (quotes included; control characters escaped).
std::string JsonQuote(const std::string& s);
