// The pictures and names of file types by a name's extension, from the MIME database and the icon
// theme, looked up once per extension for the program's whole run.
#pragma once

#include <QIcon>

#include <map>
#include <string>

class CFileTypeIcons {
  public:
    // The program's one list.
    static CFileTypeIcons& Program();

    // The type's picture (the theme's, else its generic one's); null when the extension names no
    // type or the theme has no picture for it.
    QIcon Icon(const std::string& extension);
    // The type's description ("HTML document"); empty when the extension names no type.
    std::string Description(const std::string& extension);

  private:
    struct Entry {
        QIcon icon;
        std::string description;
    };
    const Entry& Find(const std::string& extension);

    std::map<std::string, Entry> m_entries;
};
