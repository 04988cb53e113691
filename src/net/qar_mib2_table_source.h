// The IPv4 tables read from the MIB-II extension agent ("inetmib1.dll") with GETNEXT walks.
#pragma once

#include "net/iqar_net_table_source.h"
#include "net/qar_dll_loader.h"
#include "platform/snmp_ext.h"

class QarMib2TableSource : public QarDllLoader, public IQarNetTableSource {
 public:
  // Null when memory runs out.
  static QarMib2TableSource* create();

  void destroy() override;
  const char* library_name() override;
  int bind() override;

  QarRouteTable* get_route_table(int* err) override;
  uint32_t get_interface_count(int* err) override;
  QarInterfaceTable* get_interface_table(int* err) override;
  QarAddressTable* get_address_table(int* err) override;

 private:
  QarMib2TableSource() = default;
  ~QarMib2TableSource() override = default;

  // Walks the columns (ended by kMib2End) and hands each row's var binds to add_row, which
  // returns a status. kOk at the end of the first column.
  template <typename AddRow>
  int walk(const int* columns, AddRow add_row);

  PFNSNMPEXTENSIONINIT init_ = nullptr;
  PFNSNMPEXTENSIONINITEX init_ex_ = nullptr;
  PFNSNMPEXTENSIONQUERY query_ = nullptr;
  PFNSNMPEXTENSIONTRAP trap_ = nullptr;
};
