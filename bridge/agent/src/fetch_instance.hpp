// The instance behind one <folio-fetch>: the download control's worker
// (DownloadWorker over the viewer core) with its progress dialog drawn by the
// element. DownloadImage runs the batch; bstrFilePath is "ImagePath" of the
// agent's config.ini, which only the user sets, through the agent's folder
// picker: a page never names a path.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "instance.hpp"

namespace folio::bridge {

class FetchInstance : public Instance {
  public:
    explicit FetchInstance(InstanceContext context);
    ~FetchInstance() override;

  protected:
    void Open() override;
    void Close() override;
    bool Accepts(const std::string& type) const override;
    void Handle(const std::string& type, const Fields& fields) override;
    std::optional<int> HandleNow(const std::string& type, const Fields& fields) override;

  private:
    void Download(const std::string& text);
    bool PickRoot();
    void SendRoot();

    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The items of a page's download list whose folder parts would leave the
// download root ("..", ".", absolute or empty parts), and the list text with
// them taken out. nullopt when the remaining items cannot be written as a
// list that reads back the same (then nothing of the text is downloaded).
struct CheckedList {
    std::string text;                  // what the worker is given
    std::vector<std::string> refused;  // items taken out
    bool whollyRefused = false;
};
CheckedList CheckDownloadList(const std::string& text);

// The layout of the progress dialog as one JSON object: texts and control ids.
std::string FetchLayoutJson();

}  // namespace folio::bridge
