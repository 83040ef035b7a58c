#pragma once

// Ports that do nothing, so that a benchmark times the handlers alone and not a toolkit. The
// label keeps its caption only because the draw reads it back for its history.

#include <optional>
#include <string>
#include <string_view>

#include "runtime/files.h"
#include "runtime/form.h"

namespace orvanel::bench {

class NullLabel final : public runtime::Label {
public:
    void SetWidth(int16_t /*twips*/) override {}
    void SetHeight(int16_t /*twips*/) override {}
    void SetFontSize(float /*points*/) override {}
    void SetCaption(std::u16string_view caption) override { caption_ = caption; }
    std::u16string Caption() const override { return caption_; }
    void SetForeColor(runtime::Rgb /*color*/) override {}
    void SetBackColor(runtime::Rgb /*color*/) override {}
    void Refresh() override {}

private:
    std::u16string caption_;
};

class NullForm final : public runtime::Form {
public:
    void SetCaption(std::u16string_view /*title*/) override {}
    void SetWidth(float twips) override { width_ = twips; }
    void SetHeight(float twips) override { height_ = twips; }
    float Width() const override { return width_; }
    float ScaleWidth() const override { return width_; }
    float ScaleHeight() const override { return height_; }
    runtime::Label& Label1() override { return label_; }
    void Unload() override {}
    void End() override {}
    void Beep() override {}
    void Announce(std::u16string_view /*news*/) override {}
    void ShowError(std::u16string_view /*title*/, std::u16string_view /*message*/) override {}

private:
    NullLabel label_;
    float width_ = 0;
    float height_ = 0;
};

class NullFiles final : public runtime::Files {
public:
    std::optional<runtime::FileError> Append(std::u16string_view /*name*/,
                                             std::string_view /*bytes*/) override {
        return std::nullopt;
    }
};

}  // namespace orvanel::bench
