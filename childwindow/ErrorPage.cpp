#include "childwindow/ErrorPage.h"

#include <algorithm>
#include <cctype>

using namespace platform;

namespace {

// A colour text goes into a style rule only when it cannot leave it.
std::string SafeColor(const std::string& text) {
  bool plain =
      !text.empty() && text.size() <= 32 && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '#';
      });
  return plain ? text : "#58f";
}

}  // namespace

std::string DescribeLoadFailure(COREWEBVIEW2_WEB_ERROR_STATUS status, int httpStatus) {
  if (httpStatus >= 400) return "服务器返回了错误 (HTTP " + std::to_string(httpStatus) + ")";
  switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
      return "服务器的安全证书无效";
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
      return "无法连接到服务器";
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
      return "连接服务器超时";
    case COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return "服务器的响应无效";
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
      return "与服务器的连接已中断";
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
      return "找不到服务器";
    case COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED:
      return "页面加载已取消";
    case COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED:
      return "页面跳转失败";
    case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED:
      return "需要身份验证";
    case COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN:
    case COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR:
      break;
  }
  return "页面加载失败";
}

std::string BuildChildErrorPage(COREWEBVIEW2_WEB_ERROR_STATUS status, int httpStatus,
                                const std::string& stripColorText) {
  std::string code = std::to_string(static_cast<int>(status));
  if (httpStatus >= 400) code += " / HTTP " + std::to_string(httpStatus);
  return "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"UTF-8\"><title>无法显示此页"
         "</title><style>"
         "body{margin:0;background:#fff3e0;color:#333;font-family:sans-serif;"
         "-webkit-user-select:none;overflow:hidden}"
         "#dragTitle{height:38px;background:" +
         SafeColor(stripColorText) +
         "}"
         ".box{margin:24px}h1{color:#dc3545;font-size:22px;margin:0 0 12px 0}"
         ".code{display:inline-block;padding:4px 8px;background:#f1f1f1;border-radius:4px}"
         "button{margin-top:18px}"
         "</style></head><body><div id=\"dragTitle\"></div><div class=\"box\">"
         "<h1>无法显示此页</h1><p id=\"failure\">" +
         DescribeLoadFailure(status, httpStatus) + "</p><p class=\"code\">错误代码: " + code +
         "</p><br><button onclick=\"_toSoft({do:'close'})\">关闭此窗口</button>"
         "</div></body></html>";
}
