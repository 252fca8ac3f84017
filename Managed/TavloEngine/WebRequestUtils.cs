using System;

namespace TavloEngineInternal
{
    // Web requests follow their redirects in the engine; each Location is resolved against the URL
    // that answered with it, as RFC 3986 (section 5.2) resolves a reference against a base.
    internal static class WebRequestUtils
    {
        internal static string RedirectTo(string baseUri, string redirectUri)
        {
            if (baseUri == null || redirectUri == null)
                throw new ArgumentNullException(baseUri == null ? "baseUri" : "redirectUri");
            string rScheme, rAuthority, rPath, rQuery, rFragment;
            Split(redirectUri.Trim(), out rScheme, out rAuthority, out rPath, out rQuery, out rFragment);
            string bScheme, bAuthority, bPath, bQuery, bFragment;
            Split(baseUri, out bScheme, out bAuthority, out bPath, out bQuery, out bFragment);
            if (bScheme == null && rScheme == null)
                throw new ArgumentException("The base of a relative redirect must be absolute: " + baseUri);

            string scheme, authority, path, query;
            if (rScheme != null)
            {
                scheme = rScheme;
                authority = rAuthority;
                path = RemoveDotSegments(rPath);
                query = rQuery;
            }
            else
            {
                scheme = bScheme;
                if (rAuthority != null)
                {
                    authority = rAuthority;
                    path = RemoveDotSegments(rPath);
                    query = rQuery;
                }
                else
                {
                    authority = bAuthority;
                    if (rPath.Length == 0)
                    {
                        path = bPath;
                        query = rQuery ?? bQuery;
                    }
                    else
                    {
                        path = RemoveDotSegments(rPath.StartsWith("/") ? rPath : Merge(bAuthority, bPath, rPath));
                        query = rQuery;
                    }
                }
            }
            string result = scheme + ":";
            if (authority != null)
                result += "//" + authority;
            result += path;
            if (query != null)
                result += "?" + query;
            if (rFragment != null)
                result += "#" + rFragment;
            return result;
        }

        // The five components; absent ones are null (an empty path is "").
        static void Split(string uri, out string scheme, out string authority, out string path, out string query,
                          out string fragment)
        {
            scheme = authority = query = fragment = null;
            int hash = uri.IndexOf('#');
            if (hash >= 0)
            {
                fragment = uri.Substring(hash + 1);
                uri = uri.Substring(0, hash);
            }
            int question = uri.IndexOf('?');
            if (question >= 0)
            {
                query = uri.Substring(question + 1);
                uri = uri.Substring(0, question);
            }
            int colon = uri.IndexOf(':');
            if (colon > 0 && IsScheme(uri.Substring(0, colon)))
            {
                scheme = uri.Substring(0, colon);
                uri = uri.Substring(colon + 1);
            }
            if (uri.StartsWith("//"))
            {
                int slash = uri.IndexOf('/', 2);
                authority = slash < 0 ? uri.Substring(2) : uri.Substring(2, slash - 2);
                uri = slash < 0 ? "" : uri.Substring(slash);
            }
            path = uri;
        }

        static bool IsScheme(string text)
        {
            if (text.Length == 0 || !char.IsLetter(text[0]))
                return false;
            foreach (char c in text)
                if (!(char.IsLetterOrDigit(c) || c == '+' || c == '-' || c == '.'))
                    return false;
            return true;
        }

        static string Merge(string baseAuthority, string basePath, string path)
        {
            if (baseAuthority != null && basePath.Length == 0)
                return "/" + path;
            int slash = basePath.LastIndexOf('/');
            return slash < 0 ? path : basePath.Substring(0, slash + 1) + path;
        }

        static string RemoveDotSegments(string input)
        {
            string output = "";
            while (input.Length > 0)
            {
                if (input.StartsWith("../"))
                    input = input.Substring(3);
                else if (input.StartsWith("./"))
                    input = input.Substring(2);
                else if (input.StartsWith("/./"))
                    input = input.Substring(2);
                else if (input == "/.")
                    input = "/";
                else if (input.StartsWith("/../") || input == "/..")
                {
                    input = input == "/.." ? "/" : input.Substring(3);
                    int last = output.LastIndexOf('/');
                    output = last < 0 ? "" : output.Substring(0, last);
                }
                else if (input == "." || input == "..")
                    input = "";
                else
                {
                    int start = input[0] == '/' ? 1 : 0;
                    int next = input.IndexOf('/', start);
                    string segment = next < 0 ? input : input.Substring(0, next);
                    output += segment;
                    input = next < 0 ? "" : input.Substring(next);
                }
            }
            return output;
        }
    }
}
