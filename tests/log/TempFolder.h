/*
 * Creates a new, empty folder on construction and deletes it with everything in it on destruction,
 * so files in it must be closed by then. The path is kept with a closing backslash, ready for a
 * name to be appended.
 */
#pragma once
// A fresh folder under the temporary path, removed with its files at the end.

#include <windows.h>

#include <string>

class TempFolder
{
public:
    TempFolder()
    {
        char temp[MAX_PATH + 1];
        GetTempPathA(sizeof temp, temp);
        static int serial = 0;
        // A name that already exists makes the creation fail, and the next serial number is tried.
        for (;;) {
            path = std::string(temp) + "velt-log-" + std::to_string(GetCurrentProcessId()) + "-" +
                   std::to_string(++serial);
            if (CreateDirectoryA(path.c_str(), nullptr))
                break;
        }
        path += "\\";
    }
    // The closing backslash is cut off because removeTree adds its own.
    ~TempFolder() { removeTree(path.substr(0, path.size() - 1)); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return path + name; }
    const std::string& withSeparator() const { return path; }

private:
    static void removeTree(const std::string& folder)
    {
        WIN32_FIND_DATAA entry;
        HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = entry.cFileName;
                // Following these two entries would lead back into this folder or up into its
                // parent.
                if (name == "." || name == "..")
                    continue;
                const std::string full = folder + "\\" + name;
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    removeTree(full);
                else
                    DeleteFileA(full.c_str());
            } while (FindNextFileA(search, &entry));
            // An open search keeps the folder in use, so it is closed before the folder is
            // removed.
            FindClose(search);
        }
        RemoveDirectoryA(folder.c_str());
    }

    std::string path;
};
