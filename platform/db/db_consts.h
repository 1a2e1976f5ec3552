// The database layer's resource strings: the texts its errors and default displays use.
#pragma once

namespace dbconsts {

// STextTrue and STextFalse are the two texts a boolean value can show as.
inline constexpr const char* STextTrue = "True";
inline constexpr const char* STextFalse = "False";
// SDataSetClosed and SDataSetOpen are the two sides of the same state check.
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SRecordNotFound = "Record not found";
inline constexpr const char* SNotEditing = "Dataset not in edit or insert mode";
// In this message and the next three, %s is the field's name, filled in by a printf-style
// formatter.
inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";
// Three %s in order: the field's name, the type expected and the type found.
inline constexpr const char* SFieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr const char* SUnknownFieldType = "Field '%s' is of an unknown type";
inline constexpr const char* SExprNothing = "nothing";
// In this message and the next three, the first %s is the text that failed to convert and the
// second is the field's name.
inline constexpr const char* SInvalidIntegerValue = "'%s' is not a valid integer value for field '%s'";
inline constexpr const char* SInvalidFloatValue = "'%s' is not a valid floating point value for field '%s'";
inline constexpr const char* SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* SInvalidDateTimeValue = "'%s' is not a valid date and time for field '%s'";
// Four %s: the rejected value, the field's name, then the lower and upper bounds, all passed as
// preformatted text.
inline constexpr const char* SFieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
// The arguments come in order: the value's length as an integer, the field's name, then the
// largest length allowed as an integer.
inline constexpr const char* SFieldValueTooLong = "Value of %d characters is too long for field '%s' (at most %d)";
inline constexpr const char* SFieldValueNotConvertible = "Value of type %s cannot be assigned to field '%s'";
inline constexpr const char* SLookupValueNotFound = "Value '%s' not found in the lookup dataset of field '%s'";
inline constexpr const char* SDataSourceChange = "DataSource cannot be changed";
inline constexpr const char* SCircularDataLink = "Circular datalinks are not allowed";
// The grid asks this before deleting when dgConfirmDelete is set, and uses the next message
// instead when more than one record is selected.
inline constexpr const char* SDeleteRecordQuestion = "Delete record?";
inline constexpr const char* SDeleteMultipleRecordsQuestion = "Delete all selected records?";
// Here and in SNoTransactions, %s is the dataset's name.
inline constexpr const char* SNoFieldDefs = "Dataset '%s' has no field definitions";
inline constexpr const char* SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* SNotBlobField = "Field '%s' is not a blob field";
inline constexpr const char* SBookmarkNotFound = "Bookmark not found";
inline constexpr const char* SNoTransactions = "Dataset '%s' does not support transactions";
inline constexpr const char* SNoTransaction = "No transaction is active";
inline constexpr const char* STransactionActive = "A transaction is already active";
// %s is the savepoint's name.
inline constexpr const char* SNoSavepoint = "No savepoint named '%s'";

}  // namespace dbconsts
