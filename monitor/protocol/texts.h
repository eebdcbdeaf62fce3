// The monitor's fixed texts, exactly as the user sees them.
#pragma once

#include <string_view>

namespace statuswatch::texts {

inline constexpr std::u16string_view kLibraryMissing = u"找不到PrnUsbLink.dll文件!";

// Table replies longer than the table may be, with the reply length.
inline constexpr std::u16string_view kEdsLimitsTooBig = u"Error too big! EDS_LMT_SIZE:%d";
inline constexpr std::u16string_view kPntParamsTooBig = u"pnt size:%d too big!";
inline constexpr std::u16string_view kEdsDataTooBig = u"eds size:%d too big!";
// A data block whose check word is not its CRC: the computed CRC and the stored word.
inline constexpr std::u16string_view kEdsDataBad = u"eds data bad!";
inline constexpr std::u16string_view kEdsCheckValues = u"cr:0x%x 0x%x";

inline constexpr std::u16string_view kReplaceDrum = u"请更换Vennholt硒鼓!";
inline constexpr std::u16string_view kSettingsChangedClosing = u"成功修改打印机设置,程序自动关闭!";
inline constexpr std::u16string_view kConfirmFactoryDefaults = u"请确认是否恢复出厂默认值!";
inline constexpr std::u16string_view kConfirmFactoryDefaultsCaption = u"恢复出厂默认值提示!";

inline constexpr std::u16string_view kSensorDrumSet = u"无硒鼓,有纸";
inline constexpr std::u16string_view kSensorDrumClear = u"有硒鼓,无纸";
inline constexpr std::u16string_view kSensorPaper = u"有纸";
inline constexpr std::u16string_view kSensorNoPaper = u"无纸";

}  // namespace statuswatch::texts
