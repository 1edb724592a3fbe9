#pragma once
// The grey copy of an image list that disabled commands show.
//
// MakeGrayImageList(list): a new list of the same size holding, at the same indexes, every image
// drawn on a ground of #7D1600, greyed pixel by pixel (GrayColor) and added with the grey of that
// ground (#787878) as the transparent colour; so the transparent parts of an image stay
// transparent. A pixel of the image itself that greys to exactly #787878 becomes transparent too:
// the odd ground colour makes that rare. The images are those the list holds when the copy is
// made (later changes of the list do not reach it), each greyed when it is first asked for. The
// caller owns the new list (parent as given).
#include "Platform/Ui/ImageList.h"

#include <memory>

inline constexpr QRgb GrayImageGround = 0x7D1600;

std::unique_ptr<TImageList> MakeGrayImageList(const TImageList& list, QObject* parent = nullptr);
