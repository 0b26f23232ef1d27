/*
 * Reads and writes a table as three tagged sections in a fixed order: fields, rows, then blob
 * entries. Reading sets the field list first because the record length that every row must match
 * comes from it. Blob entries are read last and then handed to NoteBlobIds. Writing emits the same
 * order, with the section names that the reader skips.
 */
#include "datasetstream.h"

#include "dataerrors.h"
#include "taggedreader.h"
#include "taggedwriter.h"

namespace {

std::vector<TDataField> ReadFieldSection(TTaggedReader& Reader)
{
    // The section name is read and discarded, not compared.
    Reader.ReadString();
    Reader.ReadListBegin();
    std::vector<TDataField> fields;
    while (!Reader.EndOfList()) {
        TDataField field;
        // Each field is read as FieldNo, Size, Offset, DataType and Name, the order WriteDataSet
        // writes them in.
        field.FieldNo = Reader.ReadInteger();
        field.Size = Reader.ReadInteger();
        field.Offset = Reader.ReadInteger();
        field.DataType = Reader.ReadInteger();
        field.Name = Reader.ReadString();
        fields.push_back(std::move(field));
    }
    Reader.ReadListEnd();
    return fields;
}

void ReadRowSection(TTaggedReader& Reader, TTableContent& Content)
{
    Reader.ReadString();
    Reader.ReadListBegin();
    while (!Reader.EndOfList()) {
        const std::int32_t key = Reader.ReadInteger();
        const std::string_view record = Reader.ReadString();
        // RecordLength comes from the fields already set, so a row of the wrong length stops the
        // read instead of being stored.
        if (record.size() != static_cast<std::size_t>(Content.RecordLength()))
            throw EReadError("Stream read error");
        Content.Rows.push_back({ key, std::string(record) });
    }
    Reader.ReadListEnd();
}

void ReadBlobSection(TTaggedReader& Reader, TTableContent& Content)
{
    Reader.ReadString();
    Reader.ReadListBegin();
    while (!Reader.EndOfList()) {
        const std::int32_t id = Reader.ReadInteger();
        const std::int32_t fieldNo = Reader.ReadInteger();
        Content.Blobs.push_back({ id, fieldNo, std::string(Reader.ReadString()) });
    }
    Reader.ReadListEnd();
    Content.NoteBlobIds();
}

} // namespace

TTableContent ReadDataSet(std::string_view Bytes)
{
    TTaggedReader reader(Bytes);
    TTableContent content;
    // If SetFields refuses the list, "Invalid property value" is thrown and no rows are read.
    if (!content.SetFields(ReadFieldSection(reader)))
        throw EReadError("Invalid property value");
    ReadRowSection(reader, content);
    ReadBlobSection(reader, content);
    return content;
}

std::string WriteDataSet(const TTableContent& Content)
{
    TTaggedWriter writer;
    // These names are not checked on reading, but each section still needs one string before its
    // list.
    writer.WriteString("TDataFieldList");
    writer.WriteListBegin();
    for (const TDataField& field : Content.Fields()) {
        writer.WriteInteger(field.FieldNo);
        writer.WriteInteger(field.Size);
        writer.WriteInteger(field.Offset);
        writer.WriteInteger(field.DataType);
        writer.WriteString(field.Name);
    }
    writer.WriteListEnd();
    writer.WriteString("TDataRowList");
    writer.WriteListBegin();
    for (const TDataRow& row : Content.Rows) {
        writer.WriteInteger(row.RowKey);
        writer.WriteString(row.Record);
    }
    writer.WriteListEnd();
    writer.WriteString("TDataBlobList");
    writer.WriteListBegin();
    for (const TDataBlob& blob : Content.Blobs) {
        writer.WriteInteger(blob.BlobId);
        writer.WriteInteger(blob.FieldNo);
        writer.WriteString(blob.Data);
    }
    writer.WriteListEnd();
    return writer.Bytes();
}
