/*
 * Supplies the loaders that the two search lists run on each load and reload. A loader looks up
 * the login anew, so a reload follows the account signed in at that moment, and without a login or
 * a search service the list comes back empty. The text is trimmed before it goes to the search.
 */
#include "domain/cubit/search/search_list_cubit.h"

#include <algorithm>

namespace vel {

namespace search_list_local {
// Treats a login made only of spaces as no login, but returns other logins untrimmed, as they were
// read.
QString signedInLogin(const std::shared_ptr<UserStorage> &users) {
    const QString login = users ? users->readUserLogin().value_or(QString()) : QString();
    return login.trimmed().isEmpty() ? QString() : login;
}
} // namespace search_list_local
using namespace search_list_local;

SearchCardsCubit::SearchCardsCubit(QString query, std::shared_ptr<SearchService> search,
                                   std::shared_ptr<SyncService> sync, std::shared_ptr<UserStorage> users)
    : SearchListCubit<CardElement>(
              [query, search, users]() -> QCoro::Task<QList<CardElement>> {
                  const QString login = signedInLogin(users);
                  if (login.isEmpty() || !search) co_return QList<CardElement>{};
                  auto found = search->searchCards(query.trimmed(), login);
                  QList<CardElement> cards = co_await std::move(found);
                  // The stable sort leaves cards with the same creation date in the order the
                  // search gave them.
                  std::stable_sort(cards.begin(), cards.end(), [](const CardElement &a, const CardElement &b) {
                      return a.createdDate > b.createdDate;
                  });
                  co_return cards;
              },
              std::move(sync)) {}

SearchColumnsCubit::SearchColumnsCubit(QString query, std::shared_ptr<SearchService> search,
                                       std::shared_ptr<SyncService> sync, std::shared_ptr<UserStorage> users)
    : SearchListCubit<SearchStage>(
              [query, search, users]() -> QCoro::Task<QList<SearchStage>> {
                  const QString login = signedInLogin(users);
                  if (login.isEmpty() || !search) co_return QList<SearchStage>{};
                  auto found = search->searchColumns(query.trimmed(), login);
                  co_return co_await std::move(found);
              },
              std::move(sync)) {}

} // namespace vel
