// The texts the shell puts into pages, checked against pieces written out
// here on their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shellwindow/PageScripts.h"

namespace {

// The offline page, piece by piece; piece 2 is the strip's colour text.
// clang-format off
std::string ExpectedOfflinePage(const std::string& color) {
  const std::vector<std::string> pieces = {
      "<!DOCTYPE html><html lang=\"zh-CN\"><head>  <meta charset=\"UTF-8\">  <title>请检查网络</title>  <style>    body { margin: 0; padding: 0;overflow: hidden;}    .container { max-width: 700px; margin: 0 auto; }    .error-code { display: inline-block; padding: 5px 10px; background: #f1f1f1; border-radius: 4px; margin-bottom: 15px; }    h1 { color: #dc3545; margin: 0 0 20px 0; }    .url { color: #2980b9; word-break: break-all; padding: 10px; background: #f8f9fa; border-left: 3px solid #3498db; margin: 15px 0; }    .suggestion { margin-top: 20px; padding: 10px; background: #f8f9fa; border-radius: 4px; }    ul li { margin-top: 8px; padding: 2px;}  </style></head><body style=\"-webkit-user-select:none;\"><div style=\"z-index: 999;color: white;font-weight: bold;font-size:15px;line-height: 38px;padding-left: 8px;display: block;background-color: ",
      color,
      ";height: 38px;width: 100%;position: relative;left: 0;right: 0;top:0;",
      "-webkit-app-region: drag;-webkit-user-select:none;text-align: center;color: #eee;\" id=\"dragTitle\">&nbsp;",
      "</div>",
      "  <div class=\"container\" style=\"margin-top:30px\">",
      "    <h1>无法加载页面</h1>",
      "    <div class=\"suggestion\">",
      "      <p><strong>建议:</strong></p>",
      "      <ul>",
      "        <li>检查网络连接是否正常</li>",
      "        <li>稍后重试或联系管理员</li>",
      "        <li>或缺少文件,请重新安装</li>",
      "        <li><button onclick=\"gohome()\">点击这里重试</button></li>",
      "      </ul>",
      "    </div>",
      "  </div>",
      "<script type=\"text/javascript\">",
      "function gohome(){",
      "  var js = {do:\"Home\"};",
      "_toSoft(js);",
      "};",
      "</script>",
      "</body>",
      "</html>",
  };
  EXPECT_EQ(pieces.size(), 25u);
  std::string page;
  for (const std::string& piece : pieces) page += piece;
  return page;
}
// clang-format on

TEST(OfflinePageTest, IsTheFixedPageWithTheColourTextWrittenUnchanged) {
  // A hex colour, a colour name, an empty text and one that is not a colour at all.
  for (const std::string color : {"#58f", "red", "", "#457569;x\"<"}) {
    SCOPED_TRACE(color);
    EXPECT_EQ(BuildOfflinePage(color), ExpectedOfflinePage(color));
  }
}

TEST(InjectedPageScriptTest, IsTheFixedScript) {
  // clang-format off
  const std::string expected = "function _toSoft(s){window.chrome.webview.postMessage(s);}var __isDraging = false;var __isClick2 = 0; var __mydt = document.getElementById(\"dragTitle\");__mydt.addEventListener(\"mousedown\",() => {setTimeout(()=>{__isClick2=0;},250);__isDraging = true;__isClick2+=1;if(__isClick2>1){_toSoft({do:\"Max\"});}});__mydt.addEventListener(\"mousemove\",() => {if(__isDraging){_toSoft({do:\"Move\"});}__isDraging = false;});";
  // clang-format on
  EXPECT_EQ(kInjectedPageScript, expected);
  EXPECT_EQ(kInjectedPageScript.size(), 409u);
}

TEST(SplashCaptionTest, CommasBecomeLineFeedCarriageReturn) {
  struct Case {
    std::string text;
    std::string caption;
  };
  const Case cases[] = {
      {"正在加载中,敬请稍候....", "正在加载中\n\r敬请稍候...."},
      {"a,b,c", "a\n\rb\n\rc"},
      {"one line", "one line"},                // no comma: unchanged
      {"\"quoted\" text", "\"quoted\" text"},  // unchanged, quotes included
      {"\"a,b\"", "\"a,b\""},                  // one quoted piece: unchanged
      {"\"a,b\",c", "a,b\n\rc"},               // quotes group a piece
      {"a,", "a\n\r"},                         // trailing comma: empty last line
      {",a", "\n\ra"},
      {"", ""},
      {" a , b ", " a \n\r b "},  // only commas separate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplashCaption(c.text), c.caption);
  }
}

}  // namespace
