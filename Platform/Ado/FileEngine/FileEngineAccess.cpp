#include "Platform/Ado/FileEngine/FileEngineInternal.h"
namespace FileEngine {
void LoadAccessFile(TUniConnection&, const TFileEngineSource& source) {
    Fail(QStringLiteral("Access ファイル「%1」はまだ読めません。").arg(source.DataSource));
}
} // namespace FileEngine
