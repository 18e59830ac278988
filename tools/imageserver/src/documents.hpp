// The documents folder of the sample image server and the answers it gives:
// folder N holds the pages of record N (pictures of one type); a file
// N.answer is served byte for byte; any other N gets a count-0 answer.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace folio::imageserver {

struct Answer {
    std::string body;
    int pages = 0;        // records in the body (0 for a served .answer file)
    bool canned = false;  // a .answer file
};

class DocumentStore {
  public:
    explicit DocumentStore(std::filesystem::path root);
    // The answer for image number `number`. Pages are enciphered with the
    // cipher's initial table, each once and kept while the file is unchanged.
    Answer AnswerFor(const std::string& number);

  private:
    struct Enciphered {
        std::filesystem::file_time_type modified;
        uintmax_t size = 0;
        std::string bytes;
    };
    bool Encipher(const std::filesystem::path& page, std::string& bytes);

    std::filesystem::path root_;
    std::mutex mutex_;  // the cipher keeps process-wide state
    std::map<std::string, Enciphered> cache_;
};

// An image number that names a folder or file directly under the root.
bool IsPlainNumber(const std::string& number);

}  // namespace folio::imageserver
