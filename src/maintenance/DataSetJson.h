#pragma once
// A query result as a JSON array of objects, one per row, in the form the vendor's cloud
// reads: member names in lower camel case of the column names ("ID_PESSOA" -> "idPessoa"),
// in column order.
#include <string>
#include <string_view>

#include "db/DataSet.h"

// "NUMERO" -> "numero", "ID_PESSOA" -> "idPessoa", "DataHora" -> "datahora".
std::string LowerCamelCase(std::string_view FNomeCampo);

// Every row from the first, compact. Numbers and flags as JSON numbers and booleans,
// texts as strings, null as null, dates "yyyy-MM-dd", times "hh:mm:ss.zzz", date-times
// "yyyy-MM-ddThh:mm:ss.zzz", binary blobs in Base64. The cursor ends after the last row.
std::string DataSetToJsonArray(db::DataSet& FDataSet);
