#include "Platform/Ado/FileEngine/FileEngineInternal.h"
namespace FileEngine {
void LoadTextFolder(TUniConnection&, const TFileEngineSource& source, const TProperties&) {
    Fail(QStringLiteral("テキスト ファイルのフォルダー「%1」はまだ読めません。").arg(source.DataSource));
}
} // namespace FileEngine
